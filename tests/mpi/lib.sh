# Shared by the MPI tests, sourced with the test's own arguments:
#   source lib.sh RADIOSITY SOURCE_DIR
# It sets radiosity and source_dir, makes the test's working folder $work
# (removed at the end, with the bake in $bake_pid stopped and what at_exit
# was given run), and gives fail, mpirun as the tests run it on this one
# machine, the processes of a bake found by rank, scenes of a chosen
# lightmap size, and the files of a bake compared.

radiosity=$1
source_dir=$2
test_name=$(basename "$0" .sh)
work=$(mktemp -d)
bake_pid=
exit_steps=()

# at_exit COMMAND: run COMMAND (a shell command line) when the test ends.
at_exit() {
  exit_steps+=("$1")
}

cleanup() {
  local step
  for step in "${exit_steps[@]}"; do
    eval "$step" || true
  done
  [[ -n $bake_pid ]] && kill "$bake_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# fail WHY: ends the test with status 1, showing the bake's messages.
fail() {
  echo "$test_name: $1; the messages:" >&2
  [[ -f $work/log ]] && cat "$work/log" >&2
  exit 1
}

# The tests run as root where CI does; Open MPI refuses root unless told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# mpirun N ARGS...: N processes here, more than the cores if need be.
mpi_run() {
  local processes=$1
  shift
  mpirun --oversubscribe -np "$processes" "$@"
}

# parent_of PID: its parent's pid, from /proc (no ps: quick under load).
parent_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo "$2"
}

# descends_from PID ANCESTOR
descends_from() {
  local pid=$1
  while [[ -n $pid && $pid != 0 && $pid != 1 ]]; do
    [[ $pid == "$2" ]] && return 0
    pid=$(parent_of "$pid") || return 1
  done
  return 1
}

# rank_bake ANCESTOR RANK: the pid of the bake of RANK under ANCESTOR (the
# program started by the program that mpirun started, with the rank in its
# environment); nothing while there is none.
rank_bake() {
  local pid parent
  for pid in $(pgrep -x radiosity); do
    parent=$(parent_of "$pid") || continue
    [[ $(cat "/proc/$parent/comm" 2>/dev/null) == radiosity ]] || continue
    descends_from "$pid" "$1" || continue
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$2"; then
      echo "$pid"
      return
    fi
  done
}

# await_rank_bake ANCESTOR RANK SECONDS: rank_bake, waited for.
await_rank_bake() {
  local deadline=$((SECONDS + $3)) pid
  while ((SECONDS <= deadline)); do
    pid=$(rank_bake "$1" "$2")
    [[ -n $pid ]] && { echo "$pid"; return 0; }
    sleep 0.05
  done
  return 1
}

# await_line FILE PATTERN SECONDS PID: waits until a line of FILE matches
# PATTERN; fails when PID ends first or the time is up.
await_line() {
  local deadline=$((SECONDS + $3))
  until grep -q "$2" "$1"; do
    ((SECONDS > deadline)) && return 1
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.05
  done
}

# make_scene DIR SIZE: the project's scene pictures with a black.bmp of
# SIZE x SIZE, so that a bake's passes take as long as a test needs.
make_scene() {
  mkdir -p "$1"
  cp "$source_dir"/assets/{white,red,green}.bmp "$1"/
  convert -size "${2}x${2}" xc:black "BMP3:$1/black.bmp"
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
