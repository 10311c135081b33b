#!/usr/bin/env bash
# The window as it opens: its place and size, the three strips, the lamp band
# turning on black in the drawing panel before any command.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window

read -r x y < <(window_position)
[[ "$x $y" == "70 23" ]] || fail "window at $x,$y, expected 70,23"
read -r w h < <(window_size)
[[ "$w $h" == "694 480" ]] || fail "client area ${w}x$h, expected 694x480"

shot "$work/first.png"

# The top strip spans the width, the left strip the remaining height, both in
# the toolkit's face colour; the drawing panel starts right after them.
is_face $(pixel 690 16 "$work/first.png") || fail "top strip missing at its right end"
is_face $(pixel 100 470 "$work/first.png") || fail "left strip missing at its bottom"
is_black $(pixel 209 33 "$work/first.png") || fail "drawing panel does not start at 209,33"
is_black $(pixel 693 479 "$work/first.png") || fail "drawing panel does not reach 693,479"
is_face $(pixel 208 300 "$work/first.png") && fail "left strip has no frame at its right edge"
# The title line is drawn in the top strip: dark text pixels near its middle.
dark=$(pixels 200 8 300 18 "$work/first.png" | awk '$3 < 80 {n++} END {print n + 0}')
((dark > 50)) || fail "no title line in the top strip ($dark dark pixels)"
# The captions of the commands are drawn in the left strip.
for row in 117 149 181; do
    dark=$(pixels 12 $((row - 6)) 185 12 "$work/first.png" | awk '$3 < 80 {n++} END {print n + 0}')
    ((dark > 40)) || fail "no caption on the button at row $row"
done

# Only the lamp is drawn: a white band above the panel's centre, the rest black.
read -r px py pw ph < <(panel_rect 694 480)
box=$(white_box $px $py $pw $ph "$work/first.png")
[[ $box != none ]] || fail "no lamp band in the drawing panel"
read -r l t r b <<<"$box"
centre_y=$((py + ph / 2))
((b < centre_y - 60)) || fail "lamp band $box not well above the centre row $centre_y"
((b - t < 20)) || fail "lamp band $box is not seen edge-on"
mid=$(((l + r) / 2))
((mid > px + pw / 2 - 10 && mid < px + pw / 2 + 10)) || fail "lamp band $box not centred"
others=$(other_pixels $px $py $pw $ph "$work/first.png")
((others == 0)) || fail "$others pixels of the panel are neither black nor white"

# The frame loop turns it: of three pictures a second apart not all are alike.
sleep 1
shot "$work/second.png"
sleep 1
shot "$work/third.png"
crop="${pw}x${ph}+$((form_x + px))+$((form_y + py))"
differ() {
    local d
    d=$(compare -metric AE <(convert "$1" -crop "$crop" png:-) <(convert "$2" -crop "$crop" png:-) null: 2>&1)
    [[ ${d%% *} != 0 ]]
}
differ "$work/first.png" "$work/second.png" || differ "$work/second.png" "$work/third.png" ||
    fail "the lamp did not turn in two seconds"

alive || fail "the program ended"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "ok: window at 70,23, 694x480, lamp band $box turning"
