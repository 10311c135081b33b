#!/usr/bin/env bash
# The lit room as the program writes it, checked by the Khronos glTF
# validator: the built-in room, the example hall and a Cornell box of
# triangles in an atlas, each baked with --gltf and exported from the saved
# light files, in both forms (.glb and .gltf).
# Any error or warning fails the test; infos and hints are fine.
#
# usage: validate_test.sh RADIOSITY SOURCE_DIR NODE_MODULES
set -euo pipefail

radiosity=$1
source_dir=$2
modules=$3
here=$(cd "$(dirname "$0")" && pwd)

if [[ ! -f "$modules/gltf-validator/package.json" ]]; then
  echo "validate_test: no glTF validator in $modules: run scripts/install-deps --test" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the program with its messages in a log, shown only when it fails.
run() {
  if ! "$radiosity" "$@" >"$work/log" 2>&1; then
    echo "validate_test: radiosity $* failed:" >&2
    cat "$work/log" >&2
    exit 1
  fi
}

run bake --scene "$source_dir/assets" --out "$work/box" --seed 1 --gltf "$work/box.glb"
run export --scene "$source_dir/assets" --lights "$work/box" "$work/box.gltf"
run bake --room "$source_dir/rooms/hall.obj" --scene "$source_dir/assets" --out "$work/hall" --seed 1 \
  --lamp floor --gltf "$work/hall.gltf"
run export --room "$source_dir/rooms/hall.obj" --scene "$source_dir/assets" --lights "$work/hall" \
  --lamp floor "$work/hall.glb"

# A room of triangles, laid out in an atlas: its pages, both coordinate sets
# and the surface pictures, exported again from its light files.
cornell=("--room" "$source_dir/tests/rooms/cornell_box.obj" "--scene" "$source_dir/assets" "--texels-per-unit" "1")
run bake "${cornell[@]}" --out "$work/cornell" --seed 1 --threads 2 --gltf "$work/cornell.glb"
run export "${cornell[@]}" --lights "$work/cornell" "$work/cornell.gltf"

node "$here/validate.js" "$modules" "$work/box.glb" "$work/box.gltf" "$work/hall.glb" "$work/hall.gltf" \
  "$work/cornell.glb" "$work/cornell.gltf"
