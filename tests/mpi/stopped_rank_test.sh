#!/usr/bin/env bash
# A process of a bake stopped (SIGSTOP) in the middle: the others wait
# without taking a core, and once it has been silent for longer than the
# bound (--rank-timeout, or ten times the slowest pass) the bake ends with
# status 1, a message naming the silent process and its host, and no light
# file.
#
# usage: stopped_rank_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

victim=
at_exit '[[ -n $victim ]] && kill -9 "$victim" 2>/dev/null'

# The processor time a process has taken, in clock ticks.
ticks_of() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

make_scene "$work/scene" 64
mpi_run 3 "$radiosity" bake --scene "$work/scene" --seed 8 --threads 1 --probe cpu --out "$work/out" --rank-timeout 15 \
  >"$work/log" 2>&1 &
bake_pid=$!
victim=$(await_rank_bake "$bake_pid" 1 120) || fail "no process of rank 1 found"
waiting=$(await_rank_bake "$bake_pid" 2 120) || fail "no process of rank 2 found"
await_line "$work/log" '^pass 1/8' 120 "$bake_pid" || fail "the bake did not finish its first pass"
kill -STOP "$victim"
stopped=$SECONDS

# Rank 2 finishes its share of the pass, then waits for rank 1's: a second
# of that wait takes it a tenth of a core at most (a busy wait takes all it
# is given, a share of the cores however loaded the machine).
ticks=$(getconf CLK_TCK)
idle=
while [[ -z $idle ]] && kill -0 "$bake_pid" 2>/dev/null; do
  before=$(ticks_of "$waiting") || break
  sleep 1
  after=$(ticks_of "$waiting") || break
  used=$((after - before))
  (( used * 10 < ticks )) && idle=$used
done
[[ -n $idle ]] || fail "a waiting process never stopped taking the processor (last second: $used of $ticks ticks)"

status=0
wait "$bake_pid" || status=$?
bake_pid=
took=$((SECONDS - stopped))
[[ $status == 1 ]] || fail "status $status, not 1"
# Stopped before it reached the exchange, or inside it.
grep -Eq "^radiosity: rank 1 on host $(hostname) (did not reach|fell silent in) the exchange of pass [0-9] in [0-9]+ s \(stopped, hung or cut off; --rank-timeout sets how long to wait\): the bake ends without light files$" \
  "$work/log" || fail "the silent process and its host not named"
grep -q '^pass 8/8' "$work/log" && fail "the bake ran to its end"
grep -q 'radiosity: radiosity:' "$work/log" && fail "a garbled line"
if compgen -G "$work/out/light*" >/dev/null; then
  fail "light files written"
fi
echo "stopped_rank_test: status 1 after $took s, rank 1 named, a waiting process took $idle of $ticks ticks a second"
