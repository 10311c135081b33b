// The files kept beside the project in ../shared/testdata: the BMP
// conformance suite and TGA samples that other programs wrote. A test that
// reads them skips where they are missing, as on a checkout of the project
// alone; where RADIOSITY_REQUIRE_TESTDATA is set (CI sets it) it fails
// instead, so that a moved or renamed folder cannot drop those tests
// unnoticed.
#pragma once

#include <string>

// The folder of the shared test files.
std::string SharedTestData();

// Whether `folder` is missing, in which case the caller skips:
//   if (SharedTestDataMissing(folder)) GTEST_SKIP() << ...;
// Where the files are required, it also records a fatal failure that says
// so, which outweighs the skip and keeps a fixture's test body from running.
bool SharedTestDataMissing(const std::string& folder);
