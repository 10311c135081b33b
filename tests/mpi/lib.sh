# Shared by the MPI tests: mpirun as the tests run it, on this one machine,
# and the files of a bake compared.

# The tests run as root where CI does; Open MPI refuses root unless told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# mpirun N ARGS...: N processes here, more than the cores if need be.
mpi_run() {
  local processes=$1
  shift
  mpirun --oversubscribe -np "$processes" "$@"
}

# same_files DIR_A DIR_B: every file of A is in B with the same bytes, and
# B holds no other.
same_files() {
  local name
  if [[ $(ls "$1" | sort) != $(ls "$2" | sort) ]]; then
    echo "files differ: $(ls "$1" | tr '\n' ' ') against $(ls "$2" | tr '\n' ' ')" >&2
    return 1
  fi
  for name in $(ls "$1"); do
    cmp "$1/$name" "$2/$name" >&2 || return 1
  done
}
