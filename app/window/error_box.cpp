#include "app/window/error_box.h"

#include "app/window/app_title.h"
#include "platform/file.h"
#include "scene/room.h"

#include <FL/fl_ask.H>

#include <new>
#include <stdexcept>

namespace {

bool EndsInLetterOrDigit(const std::string& text)
{
    if (text.empty())
        return false;
    char last = text.back();
    return (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9');
}

std::string MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const ERefusedPicture& e) {
        // The picture's name goes on a line of its own, as a file error's.
        std::string text = e.Problem;
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
            text[0] = static_cast<char>(text[0] - 'a' + 'A');
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

std::string ErrorBoxText(const std::exception_ptr& error)
{
    std::string text = MessageOf(error);
    if (EndsInLetterOrDigit(text))
        text += '.';
    // A file error names its file, so the person knows which one to look for.
    try {
        std::rethrow_exception(error);
    } catch (const EInOutError& e) {
        if (!e.FileName.empty()) {
            text += '\n';
            text += e.FileName;
        }
    } catch (const ERefusedPicture& e) {
        text += '\n';
        text += e.FileName;
    } catch (...) {
    }
    return text;
}

void ShowErrorBox(const std::exception_ptr& error)
{
    std::string text = ErrorBoxText(error);
    fl_message_title(AppTitle);
    fl_message_font(FL_HELVETICA, 14);
    fl_close = "OK";
    // The message is text, never a format: a '%' in a file name stays as it is.
    fl_alert("%s", text.c_str());
}
