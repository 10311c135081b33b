#!/usr/bin/env bash
# The lit room as the program writes it, checked by the Khronos glTF
# validator: the built-in room and the example hall, each baked with --gltf
# and exported from the saved light files, in both forms (.glb and .gltf).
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

node "$here/validate.js" "$modules" "$work/box.glb" "$work/box.gltf" "$work/hall.glb" "$work/hall.gltf"
