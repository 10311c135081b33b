// The bake command, on its own or as one process of many started by an MPI
// launcher (`mpirun -np N radiosity bake ...`, `srun radiosity bake ...`).
// Started by a launcher, every process builds the room and renders its share
// of every pass (cluster/mpi_processes.h); rank 0's seed reaches all, and
// rank 0 prints the progress and writes the files, the same bytes for any
// number of processes. A process that fails or dies ends the whole job with
// status 1, named by its rank and host, before any light file is written.
#pragma once

#include "app/commands/cli.h"

#include <ostream>

// The exit status, as RunBake's (app/bake.h).
int RunBakeCommand(const BakeOptions& options, std::ostream& err);
