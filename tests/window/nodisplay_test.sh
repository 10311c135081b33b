#!/usr/bin/env bash
# Without a display the program says so in one line and ends with status 3,
# both with no DISPLAY at all and with one that cannot be opened.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
for display in "" ":987"; do
    status=0
    if [[ -z $display ]]; then
        (cd "$work" && env -u DISPLAY timeout 20 "$program" >"$work/stdout" 2>"$work/stderr") || status=$?
    else
        (cd "$work" && DISPLAY=$display timeout 20 "$program" >"$work/stdout" 2>"$work/stderr") || status=$?
    fi
    [[ $status == 124 ]] && fail "DISPLAY='$display': the program hung"
    [[ $status == 3 ]] || fail "DISPLAY='$display': exit status $status, expected 3"
    lines=$(wc -l <"$work/stderr")
    [[ $lines == 1 ]] || fail "DISPLAY='$display': $lines lines on stderr, expected 1"
    echo "DISPLAY='$display': $(cat "$work/stderr")"
done
echo "ok"
