#!/usr/bin/env bash
# The lamp choice: "on the floor" moves the lamp band below the centre of the
# drawing panel at the next frame, "on the ceiling" moves it back above.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window
read -r px py pw ph < <(panel_rect $form_w $form_h)
centre_y=$((py + ph / 2))

# Whether the lamp band in a new screenshot lies well above (ceiling) or
# below (floor) the centre row: band_on ceiling|floor.
band_on() {
    panel_white_box "no lamp band"
    if [[ $1 == ceiling ]]; then
        ((b < centre_y - 60))
    else
        ((t > centre_y + 60))
    fi
}

band_on ceiling || fail "at start the lamp band $box is not above the centre row $centre_y"
note "at start: lamp band $box"

# The lamp moves at the next frame; on a loaded machine that may take a while.
click "${item_floor[@]}"
poll 10 band_on floor || fail "on the floor the lamp band $box is not below the centre row $centre_y"
note "on the floor: lamp band $box"

click "${item_ceiling[@]}"
poll 10 band_on ceiling || fail "back on the ceiling the lamp band $box is not above the centre row $centre_y"
note "on the ceiling: lamp band $box"

# Only the lamp moved: the panel is still black but for the band.
others=$(other_pixels $px $py $pw $ph "$work/shot.png")
((others == 0)) || fail "$others pixels of the panel are neither black nor white"
error_box_open && fail "an error box opened"
alive || fail "the program ended"
echo "ok"
