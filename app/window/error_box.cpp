#include "app/window/error_box.h"

#include "app/commands/command_errors.h"
#include "app/window/app_title.h"

#include <FL/fl_ask.H>

namespace {

bool EndsInLetterOrDigit(const std::string& text)
{
    if (text.empty())
        return false;
    char last = text.back();
    return (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9');
}

}  // namespace

std::string ErrorBoxText(const std::exception_ptr& error)
{
    const TErrorText words = ErrorText(error);
    std::string text = Printable(words.Message);
    if (words.Sentence && !text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (EndsInLetterOrDigit(text))
        text += '.';
    // A file error names its file, so the person knows which one to look for.
    if (!words.File.empty()) {
        text += '\n';
        text += Printable(words.File);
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
