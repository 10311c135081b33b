#include "app/commands/command_errors.h"

#include "platform/file.h"
#include "scene/room.h"

#include <sys/stat.h>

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
