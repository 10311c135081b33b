#pragma once

#include <cstdint>
#include <string>

// A whole number with its thousands separated by commas: 131072 -> "131,072".
std::string GroupThousands(int64_t value);
