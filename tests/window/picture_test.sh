#!/usr/bin/env bash
# A scene picture the program cannot read: Create and Load show the error box
# naming it, as for a missing file, instead of lighting the room black, and
# the window goes on.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
# A 1-bit BMP: a picture, but of a depth the reader does not take.
convert -size 8x8 xc:white -monochrome "BMP3:$work/white.bmp" || fail "cannot make a 1-bit white.bmp"
start_window

for command in Create Load; do
    if [[ $command == Create ]]; then click "${button1[@]}"; else click "${button3[@]}"; fi
    wait_error_box 20 || fail "no error box after $command with a 1-bit white.bmp"
    wait_icon "$command stopped: Not a picture this program reads \\(.*\\) white\\.bmp$" 10 ||
        fail "status after $command: $icon"
    xdotool key --window "$box" Return 2>/dev/null
    for _ in $(seq 50); do
        error_box_open || break
        sleep 0.1
    done
    error_box_open && fail "the error box did not close on Return"
    alive || fail "the program ended after the error"
done
(($(ls "$work"/light*.bmp 2>/dev/null | wc -l) == 0)) || fail "light files were written"
echo "ok"
