#!/usr/bin/env bash
# A process of a bake under mpirun killed in the middle ends the whole bake:
# status 1, a message naming the rank and the host, and no light file.
#
# usage: killed_rank_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail

radiosity=$1
source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

work=$(mktemp -d)
bake_pid=
cleanup() {
  [[ -n $bake_pid ]] && kill "$bake_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# 32 x 32 lightmaps, one thread a process: several seconds, eight passes.
mpi_run 3 "$radiosity" bake --scene "$source_dir/assets" --seed 8 --threads 1 --out "$work/out" \
  >"$work/log" 2>&1 &
bake_pid=$!

# Whether process $1 descends from process $2.
descends_from() {
  local pid=$1
  while [[ -n $pid && $pid != 0 && $pid != 1 ]]; do
    [[ $pid == "$2" ]] && return 0
    pid=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')
  done
  return 1
}

# The bake of rank 1 of this test's mpirun (other bakes may run meanwhile):
# the program started by the program that mpirun started, with rank 1 in
# its environment.
rank_one() {
  local pid parent
  for pid in $(pgrep -x radiosity); do
    descends_from "$pid" "$bake_pid" || continue
    parent=$(ps -o ppid= -p "$pid" | tr -d ' ')
    [[ -n $parent && $(cat "/proc/$parent/comm" 2>/dev/null) == radiosity ]] || continue
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then
      echo "$pid"
      return
    fi
  done
}

# Once the first pass is over, in the middle of the second.
deadline=$((SECONDS + 120))
until grep -q '^pass 1/8' "$work/log"; do
  if ((SECONDS > deadline)) || ! kill -0 "$bake_pid" 2>/dev/null; then
    echo "killed_rank_test: the bake did not finish its first pass:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.05
done
victim=$(rank_one)
if [[ -z $victim ]]; then
  echo "killed_rank_test: no process of rank 1 found" >&2
  exit 1
fi
kill -9 "$victim"

status=0
wait "$bake_pid" || status=$?
bake_pid=
fail() {
  echo "killed_rank_test: $1; its messages:" >&2
  cat "$work/log" >&2
  exit 1
}
[[ $status == 1 ]] || fail "status $status, not 1"
grep -q "radiosity: rank 1 on host $(hostname) died" "$work/log" || fail "rank 1 and the host not named"
grep -q '^pass 8/8' "$work/log" && fail "the bake ran to its end"
if compgen -G "$work/out/light*" >/dev/null; then
  fail "light files written: $(ls "$work/out")"
fi
echo "killed_rank_test: status 1, rank 1 named, no light file"
