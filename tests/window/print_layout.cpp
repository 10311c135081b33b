// Prints the window's layout as shell assignments (form_x=70 ...,
// button1=(104 117) with the controls' centres in client coordinates), which
// tests/window/lib.sh reads, so the window tests click where the program
// puts its controls.
#include "app/window/form_layout.h"

#include <iostream>
#include <string>

namespace {

using namespace layout;

// "name=(x y)": the centre of a control of the strip, in client coordinates.
std::string Centre(const char* name, int left, int top, int width, int height)
{
    return std::string(name) + "=(" + std::to_string(left + width / 2) + " " +
           std::to_string(TitleHeight + top + height / 2) + ")\n";
}

std::string Value(const char* name, int value)
{
    return std::string(name) + "=" + std::to_string(value) + "\n";
}

std::string ShellVariables()
{
    return Value("form_x", FormLeft) + Value("form_y", FormTop) + Value("form_w", FormWidth) +
           Value("form_h", FormHeight) + Value("title_h", TitleHeight) + Value("strip_w", StripWidth) +
           Centre("item_ceiling", RadioItemLeft, RadioItemTop, RadioItemWidth, RadioItemHeight) +
           Centre("item_floor", RadioItemLeft, RadioItemTop + RadioItemHeight + RadioItemGap, RadioItemWidth,
                  RadioItemHeight) +
           Centre("button1", ControlLeft, Button1Top, ControlWidth, ButtonHeight) +
           Centre("button2", ControlLeft, Button2Top, ControlWidth, ButtonHeight) +
           Centre("button3", ControlLeft, Button3Top, ControlWidth, ButtonHeight) +
           Centre("cancel", ControlLeft, CancelTop, ControlWidth, ButtonHeight) +
           "progress=(" + std::to_string(ControlLeft) + " " + std::to_string(TitleHeight + ProgressTop) + " " +
           std::to_string(ControlWidth) + " " + std::to_string(ProgressHeight) + ")\n";
}

}  // namespace

int main()
{
    std::cout << ShellVariables();
    return 0;
}
