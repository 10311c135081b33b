#!/usr/bin/env bash
# A process of a bake under mpirun killed in the middle ends the whole bake:
# status 1, a message naming the rank and the host, and no light file.
#
# usage: killed_rank_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

# 64 x 64 lightmaps, one thread a process: eight passes of 65,536 probes,
# each longer than finding and killing a process takes, however loaded the
# machine.
make_scene "$work/scene" 64
mpi_run 3 "$radiosity" bake --scene "$work/scene" --seed 8 --threads 1 --out "$work/out" \
  >"$work/log" 2>&1 &
bake_pid=$!

# Rank 1's bake is found as soon as it starts, and killed once the first
# pass is over, in the middle of the second.
victim=$(await_rank_bake "$bake_pid" 1 120) || fail "no process of rank 1 found"
await_line "$work/log" '^pass 1/8' 120 "$bake_pid" || fail "the bake did not finish its first pass"
kill -9 "$victim"

status=0
wait "$bake_pid" || status=$?
bake_pid=
[[ $status == 1 ]] || fail "status $status, not 1"
grep -q "^radiosity: rank 1 on host $(hostname) died (signal 9, Killed); the bake ends without light files$" \
  "$work/log" || fail "rank 1 and the host not named"
grep -q '^pass 8/8' "$work/log" && fail "the bake ran to its end"
grep -q 'radiosity: radiosity:' "$work/log" && fail "a garbled line"
if compgen -G "$work/out/light*" >/dev/null; then
  fail "light files written: $(ls "$work/out")"
fi
echo "killed_rank_test: status 1, rank 1 named, no light file"
