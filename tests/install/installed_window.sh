#!/usr/bin/env bash
# The installed program's window, started in a folder without scene pictures
# as from a desktop menu: Create reads the installed ones, Save writes the
# lightmaps into the working folder and Load reads them back. Run by
# prefix_test.sh under tests/window/run-with-xvfb:
#   installed_window.sh PROGRAM ASSETS (ASSETS unused: the folder stays empty)
source "$(dirname "$0")/../window/lib.sh" "$@"

start_window
click "${button1[@]}"
wait_icon 'Lightmaps computed in [0-9.]+ s \(131,072 probes\)' 120 || fail "status after Create: $icon"
click "${button2[@]}"
wait_icon "Saved light0.bmp … light15.bmp in $work" 10 || fail "status after Save: $icon"
(($(light_files) == 16)) || fail "Save wrote $(light_files) files"
click "${button3[@]}"
wait_icon "Loaded 16 lightmaps" 10 || fail "status after Load: $icon"
[[ -z $(find "$work" -maxdepth 1 -name '*.bmp' ! -name 'light*.bmp') ]] || fail "scene pictures appeared in the working folder"
alive || fail "the program ended"
echo "ok"
