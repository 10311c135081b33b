#!/usr/bin/env bash
# The window as it opens: its place and size, the three strips, the lamp band
# turning on black in the drawing panel before any command.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window

read -r x y < <(window_position)
[[ "$x $y" == "$form_x $form_y" ]] || fail "window at $x,$y, expected $form_x,$form_y"
read -r w h < <(window_size)
[[ "$w $h" == "$form_w $form_h" ]] || fail "client area ${w}x$h, expected ${form_w}x$form_h"

shot "$work/first.png"

# The top strip spans the width, the left strip the remaining height, both in
# the toolkit's face colour; the drawing panel starts right after them.
is_face $(pixel $((form_w - 4)) $((title_h / 2)) "$work/first.png") || fail "top strip missing at its right end"
is_face $(pixel $((strip_w / 2)) $((form_h - 10)) "$work/first.png") || fail "left strip missing at its bottom"
is_black $(pixel $strip_w $title_h "$work/first.png") || fail "drawing panel does not start at $strip_w,$title_h"
is_black $(pixel $((form_w - 1)) $((form_h - 1)) "$work/first.png") || fail "drawing panel does not reach the corner"
is_face $(pixel $((strip_w - 1)) 300 "$work/first.png") && fail "left strip has no frame at its right edge"
# The title line is drawn in the top strip: dark text pixels near its middle.
dark=$(pixels 200 8 300 18 "$work/first.png" | awk '$3 < 80 {n++} END {print n + 0}')
((dark > 50)) || fail "no title line in the top strip ($dark dark pixels)"
# The captions of the commands are drawn in the left strip.
# Each caption fits inside its button: no text in the 4 pixels inside either
# edge of its frame.
button_left=$((button1[0] - 96)) button_right=$((button1[0] + 96))
for row in ${button1[1]} ${button2[1]} ${button3[1]}; do
    dark=$(pixels 12 $((row - 6)) 185 12 "$work/first.png" | awk '$3 < 80 {n++} END {print n + 0}')
    ((dark > 40)) || fail "no caption on the button at row $row"
    for edge in $((button_left + 2)) $((button_right - 6)); do
        dark=$(pixels $edge $((row - 6)) 4 12 "$work/first.png" | awk '$3 < 80 {n++} END {print n + 0}')
        ((dark == 0)) || fail "the caption of the button at row $row runs into its edge at column $edge"
    done
done

# Only the lamp is drawn: a white band above the panel's centre, the rest black.
read -r px py pw ph < <(panel_rect $form_w $form_h)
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

# The frame loop turns it: a later picture differs from the first.
turned() {
    shot "$work/later.png"
    (($(panel_difference "$work/first.png" "$work/later.png") > 0))
}
poll 10 turned || fail "the lamp did not turn in 10 seconds"

alive || fail "the program ended"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "ok: window at $form_x,$form_y, ${form_w}x$form_h, lamp band $box turning"
