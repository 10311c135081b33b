#!/usr/bin/env bash
# Closing the window ends the program with status 0 and nothing on stderr.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window
close_window
wait_exit 10
[[ $exit_status == running ]] && fail "the program still runs 10 s after its window was closed"
[[ $exit_status == 0 ]] || fail "exit status $exit_status after closing the window"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "ok: closed with status 0"
