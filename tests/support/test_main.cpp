// The main of every test program. A computation of the fast path starts
// the running program again as its probe worker processes
// (solver/probe_worker.h), so a test program answers that command line as
// the radiosity program does; any other runs the tests.
#include "platform/fpmode.h"
#include "solver/probe_worker.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (IsProbeWorkerCommand(argc, argv)) {
        SetFloatingPointMode();
        return RunProbeWorker(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
