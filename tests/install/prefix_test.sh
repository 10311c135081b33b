#!/usr/bin/env bash
# `cmake --install` into a temporary prefix puts the program, its scene
# pictures, the example rooms and a valid desktop entry where the README says
# and nothing else; the installed program, run from a folder without scene
# pictures, bakes and exports with its installed ones (the same bytes as the
# build's program on assets/), lights an installed example room, and where
# the working folder holds scene pictures it still takes those. Its window,
# started in an empty folder, creates, saves and loads (installed_window.sh).
#
# usage: prefix_test.sh CMAKE BUILD_DIR SOURCE_DIR PROGRAM (the build's)
set -uo pipefail

cmake=$1
build=$(realpath "$2")
source_dir=$(realpath "$3")
program=$(realpath "$4")

work=$(mktemp -d "${TMPDIR:-/tmp}/radiosity-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command in folder $1 with its messages in a log, shown when it fails.
run_in() {
    local folder=$1
    shift
    (cd "$folder" && "$@") >"$work/log" 2>&1 || fail "in $folder: $* failed: $(cat "$work/log")"
}

# The light files of two bakes are the same bytes: same_lights DIR1 DIR2.
same_lights() {
    local n
    for n in $(seq 0 15); do
        cmp -s "$1/light$n.bmp" "$2/light$n.bmp" || fail "light$n.bmp of $1 and $2 differ"
    done
}

command -v desktop-file-validate >/dev/null ||
    fail "desktop-file-validate is missing (scripts/install-deps --test installs it)"

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

# Every file in place, the same bytes as in the source, and nothing more.
share=$prefix/share/radiosity
expected=(bin/radiosity share/applications/radiosity.desktop)
for name in black white red green; do
    cmp -s "$source_dir/assets/$name.bmp" "$share/assets/$name.bmp" || fail "share/radiosity/assets/$name.bmp"
    expected+=("share/radiosity/assets/$name.bmp")
done
for file in "$source_dir"/rooms/*.{obj,mtl,bmp,tga} "$source_dir/rooms/README.md"; do
    name=$(basename "$file")
    cmp -s "$file" "$share/rooms/$name" || fail "share/radiosity/rooms/$name"
    expected+=("share/radiosity/rooms/$name")
done
[[ -x $prefix/bin/radiosity ]] || fail "bin/radiosity is not an executable"
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ $installed == "$wanted" ]] || fail "installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$installed"))"

desktop=$prefix/share/applications/radiosity.desktop
desktop-file-validate "$desktop" >"$work/validate.log" 2>&1 || fail "desktop entry: $(cat "$work/validate.log")"
grep -qx "Exec=\"$prefix/bin/radiosity\"" "$desktop" || fail "the desktop entry does not start $prefix/bin/radiosity"

# From a folder without scene pictures, the installed ones: the bake equals
# one of the build's program on assets/, and an export of its light files
# from their folder equals the glTF file the bake wrote.
mkdir "$work/elsewhere" "$work/reference"
run_in "$work/elsewhere" "$prefix/bin/radiosity" bake --seed 20261217 --out lights --gltf lit.glb
run_in "$work/reference" "$program" bake --scene "$source_dir/assets" --seed 20261217 --out lights
same_lights "$work/elsewhere/lights" "$work/reference/lights"
run_in "$work/elsewhere/lights" "$prefix/bin/radiosity" export exported.glb
cmp -s "$work/elsewhere/lit.glb" "$work/elsewhere/lights/exported.glb" ||
    fail "the export from the baked light files differs from the bake's own glTF file"

# An installed example room finds its pictures: the box is the built-in room.
mkdir "$work/box"
run_in "$work/box" "$prefix/bin/radiosity" bake --room "$share/rooms/box.obj" --seed 20261217 --out lights
same_lights "$work/box/lights" "$work/reference/lights"

# A working folder that holds scene pictures keeps them: the golden scene's
# 8 x 8 start lightmaps give the golden bake (the cpu path, the default
# here, gives the reference path's bytes).
mkdir "$work/own"
cp "$source_dir"/tests/golden/scene/*.bmp "$work/own/"
run_in "$work/own" "$prefix/bin/radiosity" bake --seed 20261217 --lamp ceiling --out lights
same_lights "$work/own/lights" "$source_dir/tests/golden/reference-ceiling"

"$source_dir/tests/window/run-with-xvfb" "$source_dir/tests/install/installed_window.sh" \
    "$prefix/bin/radiosity" "$source_dir/assets" || fail "the installed program's window (above)"

echo "ok"
