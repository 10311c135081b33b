// How the program says what stopped it: one line (platform/message_line.h),
// "radiosity: FILE: MESSAGE" when a file is to blame (a room file's
// "FILE:LINE: ..."), "radiosity: MESSAGE" otherwise. The command line and
// the window's error box take an error's words from one place here, so that
// they never say it two ways.
#pragma once

#include "platform/message_line.h"

#include <exception>
#include <ostream>
#include <string>

// What an error says.
struct TErrorText {
    // The whole of it, as a line of the command line says it after the
    // prefix: "FILE: MESSAGE", "FILE:LINE: ...", "out of memory".
    std::string Line;
    // The same without the file it names first, and that file: the error
    // box shows the message and the file's name on a line of its own.
    std::string Message;
    std::string File;
    // The message is a sentence of its own ("out of memory"), which the
    // error box starts with a capital; otherwise it begins with a name.
    bool Sentence = false;
};

// The words of an error caught as `error`. A file error names its file (an
// empty file, which no reader can take, says so); running out of memory
// reads "out of memory".
TErrorText ErrorText(const std::exception_ptr& error);

// Prints "radiosity: FILE: MESSAGE" (or without FILE when it is ""); returns
// 1, the status of a command that failed.
int ReportFailure(std::ostream& err, const std::string& file, const std::string& message);
// The same for an error that stopped a command (ErrorText's line).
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
