#!/usr/bin/env bash
# Closing the window ends the program with status 0 and nothing on stderr,
# also in the middle of a computation.
source "$(dirname "$0")/lib.sh" "$@"

make_scene 64x64
start_window
close_window
wait_exit 10
[[ $exit_status == running ]] && fail "the program still runs 10 s after its window was closed"
[[ $exit_status == 0 ]] || fail "exit status $exit_status after closing the window"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "closed with status 0"

start_window
click "${button1[@]}"
wait_icon '^Radiosity: Pass [0-9]' 30 || fail "no progress after Create: $icon"
close_window
wait_exit 20
[[ $exit_status == running ]] && fail "the program still runs 20 s after its window was closed while computing"
[[ $exit_status == 0 ]] || fail "exit status $exit_status after closing the window while computing"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
(($(light_files) == 0)) || fail "closing wrote lightmap files"
echo "ok: closed with status 0, also while computing"
