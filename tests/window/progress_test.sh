#!/usr/bin/env bash
# A computation watched and stopped as a person would: the progress bar
# advances while the commands are disabled and drawing threads of the
# program render (no child process), Save does nothing meanwhile, Cancel (and
# Escape) stop it with the light of the passes completed and no drawing
# thread left, and a full run ends with its status and the lit room.
source "$(dirname "$0")/lib.sh" "$@"

# The program's child processes (it starts none), and its threads.
children() {
    cat /proc/"$pid"/task/*/children 2>/dev/null | wc -w
}
threads() {
    ls /proc/"$pid"/task 2>/dev/null | wc -l
}

# 64 x 64 lightmaps: 524,288 probes, long enough to watch and stop.
make_scene 64x64
start_window
idle_threads=$(threads)

click "${button1[@]}"
wait_icon '^Radiosity: Pass [0-9]' 30 || fail "no progress 30 s after Create: $icon"
poll 10 commands_are disabled "$work/running1.png" ||
    fail "the buttons at rows$other_rows are not disabled while computing"
filled1=$(bar_filled "$work/running1.png")
# The probes render on the CPU in threads of the program itself (on two
# cores or more, the window's thread and at least one more).
(($(children) == 0)) || fail "$(children) child processes while computing"
busy_threads=$(threads)
if (($(nproc) > 1)); then
    ((busy_threads > idle_threads)) || fail "$busy_threads threads while computing, $idle_threads before"
fi
bar_advanced() {
    shot "$work/running2.png"
    filled2=$(bar_filled "$work/running2.png")
    ((filled2 > filled1))
}
poll 30 bar_advanced || fail "the progress bar did not advance ($filled1 then $filled2 filled pixels)"
note "progress bar: $filled1 then $filled2 filled pixels; $(icon_name)"

# A click on Save now is ignored; it has been handled once the later click
# on Cancel has (events are handled in order), which is checked below.
click "${button2[@]}"

wait_icon 'Pass [3-8] of 8' 120 || fail "pass 3 did not begin: $icon"
click "${cancel[@]}"
wait_icon 'Cancelled after pass [2-7] of 8' 30 || fail "status after Cancel: $icon"
note "after Cancel: $icon"
threads_back() {
    (($(threads) == idle_threads))
}
poll 10 threads_back || fail "$(threads) threads after Cancel, $idle_threads before Create"
(($(children) == 0)) || fail "child processes are left after Cancel"
(($(light_files) == 0)) || fail "Save during the computation, or Cancel, wrote files"
cancelled_shown() {
    commands_are enabled "$work/cancelled.png"
    local enabled=$?
    filled=$(bar_filled "$work/cancelled.png")
    ((enabled == 0 && filled == 0))
}
poll 10 cancelled_shown ||
    fail "after Cancel: buttons still disabled at rows$other_rows, $filled pixels of the progress bar shown"
# Two passes and more give a dim room: far more than the lamp is drawn.
read -r px py pw ph < <(panel_rect $form_w $form_h)
lit=$(other_pixels $px $py $pw $ph "$work/cancelled.png")
((lit > 5000)) || fail "only $lit pixels lit in the room after the passes completed"

# Escape stops it too; stopped in pass 1 the lightmaps are black again.
click "${button1[@]}"
wait_icon '^Radiosity: Pass 1 of 8' 30 || fail "no progress after the second Create: $icon"
xdotool key Escape
wait_icon 'Cancelled during pass 1' 30 || fail "status after Escape: $icon"
alive || fail "Escape ended the program"

# A full run on a smaller start image ends with its figures and the lit room.
convert -size 16x16 xc:black "BMP3:$work/black.bmp"
click "${button1[@]}"
wait_icon 'Lightmaps computed in [0-9.]+ s \(32,768 probes\)' 120 || fail "status after a full run: $icon"
note "after a full run: $icon"
wait_lit 40 || fail "no red and green walls seen after a full run"
error_box_open && fail "an error box opened"
alive || fail "the program ended"
echo "ok"
