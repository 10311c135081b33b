#include "app/commands/command_errors.h"

#include "platform/file.h"
#include "scene/room.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

// "Read beyond end of file" of a file that holds nothing: the reader found
// not even a header, and the person should hear that the file is empty.
bool IsEmptyFile(const EInOutError& error)
{
    struct stat info{};
    return error.Code == EInOutError::ReadBeyondEnd("").Code && !error.FileName.empty() &&
           ::stat(error.FileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

TErrorText FileError(const std::string& file, const std::string& message)
{
    TErrorText text;
    text.Line = file.empty() ? message : file + ": " + message;
    text.Message = message;
    text.File = file;
    return text;
}

TErrorText Sentence(const std::string& message)
{
    TErrorText text;
    text.Line = text.Message = message;
    text.Sentence = true;
    return text;
}

}  // namespace

TErrorText ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError& e) {
        return FileError(e.FileName, IsEmptyFile(e) ? "File is empty (0 bytes)" : e.what());
    } catch (const std::bad_alloc&) {
        return Sentence("out of memory");
    } catch (const ERefusedPicture& e) {
        TErrorText text = FileError(e.FileName, e.Problem);
        text.Line = e.what();  // a room file's picture: its library's line first
        text.Sentence = true;
        return text;
    } catch (const std::exception& e) {
        // Room file errors name their file and line themselves.
        TErrorText text;
        text.Line = text.Message = e.what();
        return text;
    } catch (...) {
        return Sentence("unknown error");
    }
}

std::string Printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string MessageLine(const std::string& text)
{
    return MessagePrefix + Printable(text) + "\n";
}

void PrintMessage(std::ostream& err, const std::string& text)
{
    const std::string line = MessageLine(text);
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}

int ReportFailure(std::ostream& err, const std::string& file, const std::string& message)
{
    PrintMessage(err, file.empty() ? message : file + ": " + message);
    return 1;
}

int ReportFailure(std::ostream& err, const std::exception_ptr& error)
{
    PrintMessage(err, ErrorText(error).Line);
    return 1;
}
