#include "tests/support/shared_testdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

bool SharedTestDataRequired()
{
    const char* required = std::getenv("RADIOSITY_REQUIRE_TESTDATA");
    return required && *required && std::string(required) != "0";
}

// FAIL() returns from the function it stands in, so it has one of its own.
void FailMissing(const std::string& folder)
{
    FAIL() << folder << " is missing, and RADIOSITY_REQUIRE_TESTDATA asks for the shared test files";
}

}  // namespace

std::string SharedTestData()
{
    return RADIOSITY_SHARED_TESTDATA;
}

bool SharedTestDataMissing(const std::string& folder)
{
    if (std::filesystem::is_directory(folder))
        return false;
    if (SharedTestDataRequired())
        FailMissing(folder);
    return true;
}
