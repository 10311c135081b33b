// The ways the probe views can be rendered (solver/probe_renderer.h), by
// name for the command line.
#pragma once

#include <optional>
#include <string>

enum class TProbePath { Cpu, Gl, Reference };

// "cpu", "gl" or "reference".
const char* ProbePathName(TProbePath path);
// The path of that name; none for any other text.
std::optional<TProbePath> ProbePathNamed(const std::string& name);
