#!/usr/bin/env bash
# SIGINT to mpirun at moments spread over a bake, from the middle of its
# passes to past the end of its files: every time the out folder ends up
# holding the old set or the new one whole, never a mix and never a
# temporary, and rank 0's last word, where it reaches the log, says which.
# Each line of the processes comes whole.
#
# usage: interrupted_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

# A floor of 30 x 30 quads under one lamp: a set of 900 light files, whose
# renames take a while, after passes long enough (a few seconds) that
# mpirun's second of grace leaves moments within them. How long passes take
# depends on the machine and on how quick the program has become, so the
# lightmaps grow from 8 x 8 texels until a bake takes long enough.
scene="$work/scene"
room="$work/floor.obj"
printf 'newmtl lamp\nKe 1 1 1\n' >"$work/floor.mtl"
awk 'BEGIN {
  print "mtllib floor.mtl"
  for (i = 0; i <= 30; i++) for (j = 0; j <= 30; j++) print "v", i - 15, 0, j - 15
  for (i = 0; i < 30; i++) for (j = 0; j < 30; j++) {
    a = i * 31 + j + 1
    print "f", a, a + 1, a + 32, a + 31
  }
  print "v -1 10 -1\nv 1 10 -1\nv 1 10 1\nv -1 10 1\nusemtl lamp"
  print "f 962 963 964 965"
}' >"$room"
old="$work/old"
mkdir -p "$old"
for n in $(seq 0 899); do printf 'old %d' "$n" >"$old/light$n.bmp"; done

bake() {
  mpi_run 2 "$radiosity" bake --scene "$scene" --room "$room" --seed 5 --threads 1 --out "$work/out" \
    >"$work/log" 2>&1 &
  bake_pid=$!
}
# Once through at each size, to know how long a bake takes here: 4 s leaves
# the earliest moment (a fifth of the passes, then mpirun's second) well
# inside them, however quick the next bakes turn out to be.
for size in 8 16 32 64; do
  make_scene "$scene" "$size"
  rm -rf "$work/out"
  cp -r "$old" "$work/out"
  start=${EPOCHREALTIME/[.,]/}
  bake
  wait "$bake_pid" || fail "the bake without a signal failed"
  bake_pid=
  took=$(((${EPOCHREALTIME/[.,]/} - start) / 1000))
  ((took >= 4000)) && break
done
cp -r "$work/out" "$work/new"

olds=0 news=0
# mpirun asks its processes to stop a second after its own SIGINT: the
# moments are spread over the bake less that second.
for percent in 20 50 80 95 105 120; do
  rm -rf "$work/out"
  cp -r "$old" "$work/out"
  bake
  sleep "$(awk -v ms="$took" -v p="$percent" 'BEGIN { s = (ms - 1000) * p / 100000; printf "%.3f", (s > 0 ? s : 0) }')"
  kill -INT "$(pgrep -P "$bake_pid" -x mpirun || echo "$bake_pid")" 2>/dev/null || true
  wait "$bake_pid" || true
  bake_pid=
  # mpirun kills its processes a second after asking them to stop; rank 0
  # caught while its files take their names finishes them first, on its
  # own, and then ends.
  settled() { ! compgen -G "$work/out/*.tmp-*" >/dev/null; }
  for _ in $(seq 600); do settled && break; sleep 0.1; done
  settled || fail "at $percent%: temporaries left"
  if diff -r "$old" "$work/out" >/dev/null; then
    olds=$((olds + 1))
    if grep -q '^radiosity: stopped by' "$work/log"; then
      grep -q "^radiosity: stopped by signal [0-9]* ([A-Za-z]*) before any light file was written: $work/out holds what it held before$" \
        "$work/log" || fail "at $percent%: the old set, but not said so"
    fi
  elif diff -r "$work/new" "$work/out" >/dev/null; then
    news=$((news + 1))
    grep -q 'before any light file was written' "$work/log" && fail "at $percent%: the new set, said to be the old"
  else
    fail "at $percent%: the folder holds neither set whole: $(ls "$work/out" | head -20 | tr '\n' ' ')"
  fi
  grep -q 'radiosity: radiosity:' "$work/log" && fail "at $percent%: a garbled line"
  grep -v -e '^radiosity: ' -e '^pass ' -e '^--' -e '^$' -e '^ ' -e '^\[' -e '^[A-Za-z]' "$work/log" | grep -q . &&
    fail "at $percent%: a line cut short"
done
((olds > 0)) || fail "no signal met the bake before its files"
echo "interrupted_test: a bake of $took ms ($size x $size texels a lightmap) stopped at 6 moments: $olds times the old set, $news times the new, whole"
