#!/usr/bin/env bash
# The lamp choice: "on the floor" moves the lamp band below the centre of the
# drawing panel at the next frame, "on the ceiling" moves it back above.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window
read -r px py pw ph < <(panel_rect $form_w $form_h)
centre_y=$((py + ph / 2))

band() {
    panel_white_box "$1: no lamp band"
    echo "$1: lamp band $box" >&2
}

band "at start"
((b < centre_y - 60)) || fail "at start the lamp band $box is not above the centre row $centre_y"

click "${item_floor[@]}"
sleep 0.3
band "on the floor"
((t > centre_y + 60)) || fail "on the floor the lamp band $box is not below the centre row $centre_y"

click "${item_ceiling[@]}"
sleep 0.3
band "on the ceiling"
((b < centre_y - 60)) || fail "back on the ceiling the lamp band $box is not above the centre row $centre_y"

# Only the lamp moved: the panel is still black but for the band.
others=$(other_pixels $px $py $pw $ph "$work/shot.png")
((others == 0)) || fail "$others pixels of the panel are neither black nor white"
error_box_open && fail "an error box opened"
alive || fail "the program ended"
echo "ok"
