// The window's default error display: whatever escapes an event handler
// ends that handler only and is shown in a modal box with the program's
// title, an error icon and an OK button; the window goes on.
#pragma once

#include <exception>
#include <string>

// What the box says for an error: its message, with a full stop added when
// the message ends in a letter or a digit, and for a file error or a picture
// the room cannot use the file's name on a second line. Running out of
// memory reads "Out of memory.".
std::string ErrorBoxText(const std::exception_ptr& error);

// Shows the box for an error and returns when the user has pressed OK.
void ShowErrorBox(const std::exception_ptr& error);

// Runs one event handler's body; what escapes it goes to the error box.
template <class Body>
void RunHandler(Body&& body)
{
    try {
        body();
    } catch (...) {
        ShowErrorBox(std::current_exception());
    }
}
