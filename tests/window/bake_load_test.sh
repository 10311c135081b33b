#!/usr/bin/env bash
# The files of the command line and of the window are the same: what
# `radiosity bake` writes, the window's Load shows, and a Save from the
# window writes back byte for byte; `radiosity convert` takes a saved file.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
(cd "$work" && "$program" bake --out "$work" --seed 7 >/dev/null 2>"$work/bake.err") ||
    fail "bake failed: $(cat "$work/bake.err")"
(($(light_files) == 16)) || fail "bake wrote $(light_files) lightmap files"
mkdir "$work/baked"
cp "$work"/light*.bmp "$work/baked/"

start_window
click "${button3[@]}"
wait_icon "Loaded 16 lightmaps" 10 || fail "status after loading the baked files: $icon"
wait_lit 40 || fail "no red and green walls seen after loading the baked files"

rm "$work"/light*.bmp
click "${button2[@]}"
wait_icon "Saved light0.bmp" 10 || fail "status after Save: $icon"
for n in $(seq 0 15); do
    cmp -s "$work/baked/light$n.bmp" "$work/light$n.bmp" || fail "light$n.bmp saved from the window differs from the baked one"
done

(cd "$work" && "$program" convert light4.bmp light4.tga 2>"$work/convert.err") ||
    fail "convert of a saved lightmap failed: $(cat "$work/convert.err")"
[[ $(identify -format '%w %h' "$work/light4.tga") == "4 4" ]] || fail "the converted lightmap is not 4 x 4"
alive || fail "the program ended"
echo "ok"
