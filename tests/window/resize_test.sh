#!/usr/bin/env bash
# Resizing: the top strip keeps its height (title_h), the left strip its width
# (strip_w), the drawing panel takes the rest and shows the lamp band centred in its
# new area; a panel shrunk to no height at all does no harm.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window

# Whether a new screenshot shows the window at size W H with the layout
# described above; sets problem to what is wrong: layout_right W H.
layout_right() {
    local w=$1 h=$2 file=$work/shot.png
    problem="window size $(window_size), expected $w $h"
    [[ $(window_size) == "$w $h" ]] || return 1
    shot "$file"
    problem="top strip does not span the width"
    is_face $(pixel $((w - 4)) 16 "$file") || return 1
    problem="top strip lower than $title_h"
    is_face $(pixel $((w - 4)) $((title_h - 2)) "$file") || return 1
    problem="drawing panel does not start at row $title_h"
    is_black $(pixel $((w - 4)) $title_h "$file") || return 1
    problem="left strip does not reach the bottom"
    is_face $(pixel 100 $((h - 4)) "$file") || return 1
    problem="left strip narrower than $strip_w"
    is_face $(pixel $((strip_w - 3)) $((h - 4)) "$file") || return 1
    problem="drawing panel does not start at column $strip_w"
    is_black $(pixel $strip_w $((h - 4)) "$file") || return 1
    problem="drawing panel does not fill the corner"
    is_black $(pixel $((w - 1)) $((h - 1)) "$file") || return 1

    local px py pw ph box l t r b
    read -r px py pw ph < <(panel_rect "$w" "$h")
    box=$(white_box $px $py $pw $ph "$file")
    problem="no lamp band"
    [[ $box != none ]] || return 1
    read -r l t r b <<<"$box"
    local mid=$(((l + r) / 2)) centre_x=$((px + pw / 2)) centre_y=$((py + ph / 2))
    problem="lamp band $box not centred on column $centre_x"
    ((mid > centre_x - 10 && mid < centre_x + 10)) || return 1
    problem="lamp band $box not above the centre row $centre_y"
    ((b < centre_y - 30)) || return 1
    layout_box=$box
}

# Resizes the window to W H and waits for the layout to follow.
resize_to() {
    local w=$1 h=$2
    xdotool windowsize "$window" "$w" "$h"
    poll 10 layout_right "$w" "$h" || fail "${w}x$h: $problem"
    echo "${w}x$h: lamp band $layout_box"
}

for size in "900 600" "500 300" "$form_w $form_h"; do
    resize_to $size
done

# A drawing panel of no height, then a real size again. The window has
# taken the size once it has drawn its title centred in the new width.
title_centre=none
title_centred() {
    [[ $(window_size) == "$1 $title_h" ]] || return 1
    shot "$work/shot.png"
    title_centre=$(pixels 0 8 "$1" 18 "$work/shot.png" | awk '$3 < 80 {n++; sum += $1} END {print n ? int(sum / n) : "none"}')
    [[ $title_centre != none ]] && ((title_centre > $1 / 2 - 10 && title_centre < $1 / 2 + 10))
}
xdotool windowsize "$window" 300 $title_h
poll 10 title_centred 300 ||
    fail "300x$title_h: window size $(window_size), title centred at column $title_centre, expected 150"
alive || fail "the program ended with a panel of height 0"
resize_to $form_w $form_h

alive || fail "the program ended"
[[ -s $work/stderr ]] && fail "the program wrote on stderr"
echo "ok"
