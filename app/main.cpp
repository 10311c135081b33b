// Entry point: sets the floating-point mode, then runs what the command line
// asks for: the window (no arguments), a headless bake, an export or a
// conversion.
#include "app/commands/bake_processes.h"
#include "app/commands/cli.h"
#include "app/commands/command_errors.h"
#include "app/commands/convert.h"
#include "app/commands/export.h"
#include "app/window/form.h"
#include "platform/fpmode.h"

#include <iostream>

int main(int argc, char** argv)
{
    SetFloatingPointMode();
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
