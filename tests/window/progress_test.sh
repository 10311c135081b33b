#!/usr/bin/env bash
# A computation watched and stopped as a person would: the progress bar
# advances while the commands are disabled and two worker processes render,
# Save does nothing meanwhile, Cancel (and Escape) stop it with the light of
# the passes completed and no worker left, and a full run ends with its
# status and the lit room.
source "$(dirname "$0")/lib.sh" "$@"

# The program's child processes: its probe workers.
children() {
    cat /proc/"$pid"/task/*/children 2>/dev/null | wc -w
}

# 64 x 64 lightmaps: 524,288 probes, long enough to watch and stop.
make_scene 64x64
start_window

click "${button1[@]}"
wait_icon '^Radiosity: Pass [0-9]' 30 || fail "no progress 30 s after Create: $icon"
sleep 0.5
shot "$work/running1.png"
for row in ${button1[1]} ${button2[1]} ${button3[1]}; do
    (($(caption_pixels $row "$work/running1.png") < 5)) || fail "the button at row $row is not disabled while computing"
done
filled1=$(bar_filled "$work/running1.png")
# The probes render in worker processes of the program.
workers=$(children)
((workers == 2)) || fail "$workers worker processes while computing, not 2"
sleep 2
shot "$work/running2.png"
filled2=$(bar_filled "$work/running2.png")
((filled2 > filled1)) || fail "the progress bar did not advance ($filled1 then $filled2 filled pixels)"
note "progress bar: $filled1 then $filled2 filled pixels; $(icon_name)"

click "${button2[@]}"
sleep 0.5
(($(light_files) == 0)) || fail "Save during the computation wrote files"

wait_icon 'Pass [3-8] of 8' 120 || fail "pass 3 did not begin: $icon"
click "${cancel[@]}"
wait_icon 'Cancelled after pass [2-7] of 8' 30 || fail "status after Cancel: $icon"
note "after Cancel: $icon"
(($(children) == 0)) || fail "worker processes are left after Cancel"
sleep 0.5
shot "$work/cancelled.png"
for row in ${button1[1]} ${button2[1]} ${button3[1]}; do
    (($(caption_pixels $row "$work/cancelled.png") > 40)) || fail "the button at row $row is still disabled after Cancel"
done
(($(bar_filled "$work/cancelled.png") == 0)) || fail "the progress bar is still shown after Cancel"
# Two passes and more give a dim room: far more than the lamp is drawn.
read -r px py pw ph < <(panel_rect $form_w $form_h)
lit=$(other_pixels $px $py $pw $ph "$work/cancelled.png")
((lit > 5000)) || fail "only $lit pixels lit in the room after the passes completed"
(($(light_files) == 0)) || fail "files were written without a Save"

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
