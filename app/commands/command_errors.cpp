#include "app/commands/command_errors.h"

#include "platform/file.h"

#include <new>
#include <stdexcept>

int ReportFailure(std::ostream& err, const std::string& file, const std::string& message)
{
    err << "radiosity: " << (file.empty() ? std::string() : file + ": ") << message << "\n";
    return 1;
}

int ReportFailure(std::ostream& err, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError& e) {
        return ReportFailure(err, e.FileName, e.what());
    } catch (const std::bad_alloc&) {
        return ReportFailure(err, "", "out of memory");
    } catch (const std::exception& e) {
        // Room file and picture errors name their file and line themselves.
        return ReportFailure(err, "", e.what());
    } catch (...) {
        return ReportFailure(err, "", "unknown error");
    }
}
