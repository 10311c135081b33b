#!/usr/bin/env bash
# Resizing: the top strip keeps its height (title_h), the left strip its width
# (strip_w), the drawing panel takes the rest and shows the lamp band centred in its
# new area; a panel shrunk to no height at all does no harm.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window

check_layout() {
    local w=$1 h=$2 file=$3
    is_face $(pixel $((w - 4)) 16 "$file") || fail "${w}x$h: top strip does not span the width"
    is_face $(pixel $((w - 4)) $((title_h - 2)) "$file") || fail "${w}x$h: top strip lower than $title_h"
    is_black $(pixel $((w - 4)) $title_h "$file") || fail "${w}x$h: drawing panel does not start at row $title_h"
    is_face $(pixel 100 $((h - 4)) "$file") || fail "${w}x$h: left strip does not reach the bottom"
    is_face $(pixel $((strip_w - 3)) $((h - 4)) "$file") || fail "${w}x$h: left strip narrower than $strip_w"
    is_black $(pixel $strip_w $((h - 4)) "$file") || fail "${w}x$h: drawing panel does not start at column $strip_w"
    is_black $(pixel $((w - 1)) $((h - 1)) "$file") || fail "${w}x$h: drawing panel does not fill the corner"

    local px py pw ph box l t r b
    read -r px py pw ph < <(panel_rect "$w" "$h")
    box=$(white_box $px $py $pw $ph "$file")
    [[ $box != none ]] || fail "${w}x$h: no lamp band"
    read -r l t r b <<<"$box"
    local mid=$(((l + r) / 2)) centre_x=$((px + pw / 2)) centre_y=$((py + ph / 2))
    ((mid > centre_x - 10 && mid < centre_x + 10)) ||
        fail "${w}x$h: lamp band $box not centred on column $centre_x"
    ((b < centre_y - 30)) || fail "${w}x$h: lamp band $box not above the centre row $centre_y"
    echo "${w}x$h: lamp band $box"
}

for size in "900 600" "500 300" "$form_w $form_h"; do
    read -r w h <<<"$size"
    xdotool windowsize "$window" "$w" "$h"
    sleep 0.5
    [[ $(window_size) == "$w $h" ]] || fail "window did not take the size $w x $h"
    shot "$work/shot.png"
    check_layout "$w" "$h" "$work/shot.png"
done

# A drawing panel of no height, then a real size again.
xdotool windowsize "$window" 300 $title_h
sleep 0.5
alive || fail "the program ended with a panel of height 0"
xdotool windowsize "$window" $form_w $form_h
sleep 0.5
shot "$work/shot.png"
check_layout $form_w $form_h "$work/shot.png"

alive || fail "the program ended"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "ok"
