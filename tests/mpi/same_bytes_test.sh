#!/usr/bin/env bash
# One bake across 2 and 3 processes under mpirun writes, byte for byte, the
# light files (and the preview) of the bake in one process with the same
# seed: the built-in room and the example hall, with 8 x 8 lightmaps; the
# processes other than rank 0 start no GL on the cpu path.
#
# usage: same_bytes_test.sh RADIOSITY SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

scene="$source_dir/tests/golden/scene"

# bake LOG ARGS...: the command with its messages in LOG, shown on failure.
bake() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "same_bytes_test: $* failed:" >&2
    cat "$log" >&2
    exit 1
  fi
}

for room in box hall; do
  room_args=()
  [[ $room == hall ]] && room_args=(--room "$source_dir/rooms/hall.obj")
  bake "$work/log" "$radiosity" bake "${room_args[@]}" --scene "$scene" --seed 31 \
    --out "$work/$room-1/lights" --preview "$work/$room-1/preview.png"
  for processes in 2 3; do
    out="$work/$room-$processes"
    bake "$work/log" mpi_run "$processes" "$radiosity" bake "${room_args[@]}" --scene "$scene" \
      --seed 31 --threads 1 --out "$out/lights" --preview "$out/preview.png"
    # Only rank 0 prints: one seed line, one line of each pass.
    if [[ $(grep -c '^radiosity: seed 31' "$work/log") != 1 || $(grep -c '^pass 8/8' "$work/log") != 1 ]]; then
      echo "same_bytes_test: $room, $processes processes: not one report of rank 0:" >&2
      cat "$work/log" >&2
      exit 1
    fi
    if ! same_files "$work/$room-1/lights" "$out/lights" || ! cmp "$work/$room-1/preview.png" "$out/preview.png"; then
      echo "same_bytes_test: $room, $processes processes: not the bytes of one process" >&2
      exit 1
    fi
  done
done

# The processes other than rank 0 start no GL where rank 0 chose the cpu
# path: given a GL whose driver is nowhere (and EGL's log on, which any use
# of EGL fills), they give the same bytes and EGL says nothing.
out="$work/box-no-gl"
bake "$work/log" mpi_run 1 "$radiosity" bake --scene "$scene" --seed 31 --threads 1 --out "$out/lights" \
  --preview "$out/preview.png" : \
  -np 2 env LIBGL_DRIVERS_PATH=/nonexistent EGL_LOG_LEVEL=debug "$radiosity" bake --scene "$scene" --seed 31 \
  --threads 1 --out "$out/lights" --preview "$out/preview.png"
if ! same_files "$work/box-1/lights" "$out/lights" || grep -q 'libEGL' "$work/log"; then
  echo "same_bytes_test: processes without a GL: not the bytes of one process, or EGL was started:" >&2
  cat "$work/log" >&2
  exit 1
fi
echo "same_bytes_test: built-in room and hall, 2 and 3 processes: the bytes of one process; no GL but on rank 0"
