// How the commands of the command line say what stopped them: one line on
// the error stream, "radiosity: FILE: MESSAGE" when a file is to blame (a
// room file's "FILE:LINE: ..."), "radiosity: MESSAGE" otherwise.
#pragma once

#include <exception>
#include <ostream>
#include <string>

// Prints the line; returns 1, the status of a command that failed.
int ReportFailure(std::ostream& err, const std::string& file, const std::string& message);
// The same for an error that stopped a command: a file error names its
// file; running out of memory reads "out of memory".
int ReportFailure(std::ostream& err, const std::exception_ptr& error);

// Runs a command's body, which returns the exit status; whatever escapes it
// is reported, and the status is then 1.
template <class Body>
int RunReported(std::ostream& err, Body&& body)
{
    try {
        return body();
    } catch (...) {
        return ReportFailure(err, std::current_exception());
    }
}
