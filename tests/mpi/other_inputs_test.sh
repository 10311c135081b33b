#!/usr/bin/env bash
# Processes of one bake given other inputs than rank 0 (another --lamp-at,
# another scene folder whose black.bmp has another size, another room): the
# bake ends before any exchange with status 1, naming the first process that
# differs and its host, and writes no light file. A process that fails on
# its own says so in one line after its rank and host.
#
# usage: other_inputs_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

scene="$source_dir/tests/golden/scene"
make_scene "$work/larger" 16
cases=(
  "another lamp place|--scene $scene --lamp-at 0:1,19,0|--scene $scene --lamp-at 0:2,19,0"
  "another scene folder|--scene $scene|--scene $work/larger"
  "another room|--scene $scene|--scene $scene --room $source_dir/rooms/box.obj --lamp floor"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name own others <<<"$case"
  rm -rf "$work/out"
  status=0
  # Rank 0 with its own inputs, ranks 1 and 2 with the others.
  mpi_run 1 "$radiosity" bake $own --seed 3 --threads 1 --out "$work/out" : \
    -np 2 "$radiosity" bake $others --seed 3 --threads 1 --out "$work/out" >"$work/log" 2>&1 || status=$?
  [[ $status == 1 ]] || fail "$name: status $status, not 1"
  grep -q "^radiosity: rank 1 on host $(hostname) (and 1 other process) holds other inputs than rank 0 on host $(hostname): " \
    "$work/log" || fail "$name: the process that differs not named"
  grep -q '^pass 1/8' "$work/log" && fail "$name: a pass was exchanged"
  if compgen -G "$work/out/light*" >/dev/null; then
    fail "$name: light files written"
  fi
  grep -q 'radiosity: radiosity:' "$work/log" && fail "$name: a garbled line"
  echo "other_inputs_test: $name: refused, rank 1 named"
done

# A process that fails on its own (its room file is missing) is named in
# one whole line, its own message after its rank and host.
status=0
mpi_run 1 "$radiosity" bake --scene "$scene" --seed 3 --out "$work/out" : \
  -np 1 "$radiosity" bake --scene "$scene" --seed 3 --room "$work/none.obj" --out "$work/out" >"$work/log" 2>&1 ||
  status=$?
[[ $status == 1 ]] || fail "a missing room file: status $status"
grep -qx "radiosity: rank 1 on host $(hostname): $work/none.obj: cannot read the room file: File not found" \
  "$work/log" || fail "a missing room file: not one line naming rank 1 and the file"
echo "other_inputs_test: a missing room file on rank 1: named in one line"
