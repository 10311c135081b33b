// Entry point: sets the floating-point mode, then runs what the command line
// asks for: the window (no arguments), a headless bake, an export or a
// conversion.
#include "app/bake_processes.h"
#include "app/cli.h"
#include "app/command_errors.h"
#include "app/convert.h"
#include "app/export.h"
#include "app/form.h"
#include "app/form_layout.h"
#include "platform/fpmode.h"

#include <X11/Xlib.h>

#include <cstring>
#include <iostream>

namespace {

// Exit status 0 when an X display can be opened; used by scripts/demo to
// choose between the window and a headless bake.
int CheckDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SetFloatingPointMode();
    if (argc == 2 && std::strcmp(argv[1], "--check-display") == 0)
        return CheckDisplay();
    // The window's layout, for its tests.
    if (argc == 2 && std::strcmp(argv[1], "--print-layout") == 0) {
        std::cout << layout::ShellVariables();
        return 0;
    }

    CommandLine line = ParseCommandLine(argc, argv);
    switch (line.What) {
    case CommandLine::Kind::Window:
        return RunWindow(line.Window);
    case CommandLine::Kind::Bake:
        return RunBakeCommand(line.Bake, std::cerr);
    case CommandLine::Kind::Convert:
        return RunConvert(line.Convert, std::cerr);
    case CommandLine::Kind::Export:
        return RunExport(line.Export, std::cerr);
    case CommandLine::Kind::Help:
        std::cout << UsageText();
        return 0;
    case CommandLine::Kind::Version:
        std::cout << VersionText();
        return 0;
    case CommandLine::Kind::Error:
        break;
    }
    ReportFailure(std::cerr, "", line.Error);
    std::cerr << UsageText();
    return 2;
}
