#!/usr/bin/env bash
# Moving a lamp with the mouse: the built-in room's lamp is pressed and
# dragged towards a corner of the ceiling, and the light follows it: half a
# second after the release the brightest part of the floor has moved the way
# the lamp went. Once the full light is in, the window names the bake command
# of that light, Save writes its files, and the bake of that command writes
# the same files byte for byte.
source "$(dirname "$0")/lib.sh" "$@"

make_scene 8x8
start_window
read -r px py pw ph < <(panel_rect $form_w $form_h)
centre_y=$((py + ph / 2))

# The light with the lamp in the middle of the ceiling, to compare with.
click "${button1[@]}"
wait_icon 'Lightmaps computed in' 60 || fail "status after Create: $icon"

# The brightness-weighted middle "x y" of the lower half of the panel (the
# floor, seen from above it), from screenshot $1; the lamp itself is above
# the middle row and not counted.
floor_light() {
    pixels $px $centre_y $pw $((ph / 2)) "$1" |
        awk '{w = $3 + $4 + $5; sx += w * $1; sy += w * $2; s += w}
            END {if (s > 0) printf "%d %d\n", sx / s, sy / s; else print "none"}'
}

# The lamp band is above the middle of the panel; press in its middle.
panel_white_box "no lamp drawn"
lamp_x=$(((l + r) / 2)) lamp_y=$(((t + b) / 2))
note "lamp band $box, pressed at $lamp_x $lamp_y"
xdotool mousemove --sync $((form_x + lamp_x)) $((form_y + lamp_y)) mousedown 1
# The press holds the view: the light of Create, seen from where it stands.
stands_still() {
    shot "$work/held1.png"
    sleep 0.2
    shot "$work/held2.png"
    d=$(panel_difference "$work/held1.png" "$work/held2.png")
    ((d == 0))
}
poll 10 stands_still || fail "the view kept turning while a lamp was held ($d pixels changed)"
read -r before_x before_y <<<"$(floor_light "$work/held2.png")"
note "floor light before: $before_x $before_y"

# Right and down on the screen: across the ceiling to the right and away
# from the eye, until the walls stop it in a corner.
x=$lamp_x y=$lamp_y
for step in $(seq 1 30); do
    x=$((x + 6)) y=$((y + 1))
    xdotool mousemove --sync $((form_x + x)) $((form_y + y))
done
wait_icon '(First|Full) light' 20 || fail "no stage of the light on the status line while dragging: $icon"
note "during the drag: $icon"
panel_white_box "no lamp drawn while dragging"
((l > lamp_x)) || fail "the lamp $box did not follow the mouse to the right of $lamp_x"
xdotool mouseup 1
released=${EPOCHREALTIME/[.,]/}

# Half a second after the release.
sleep 0.5
shot "$work/after.png"
waited=$(((${EPOCHREALTIME/[.,]/} - released) / 1000))
read -r after_x after_y <<<"$(floor_light "$work/after.png")"
note "floor light $waited ms after the release: $after_x $after_y"
((after_x > before_x + 10)) ||
    fail "the brightest part of the floor did not move right with the lamp: $before_x -> $after_x"

# The full light, the command that reproduces it, and Save.
wait_icon 'Full light in [0-9.]+ s, the light of: radiosity bake ' 120 || fail "no full light: $icon"
command=$(sed -n 's/^radiosity: full light in [0-9.]* s, the light of: //p' "$work/stderr" | tail -n 1)
[[ $command == "radiosity bake --lamp ceiling --seed "*" --lamp-at 0:"* ]] ||
    fail "the window printed no bake command with the lamp's place: '$command'"
note "$command"
click "${button2[@]}"
wait_icon "Saved light0.bmp … light15.bmp in $work: the light of radiosity bake" 10 || fail "status after Save: $icon"

mkdir "$work/bake"
cp "$work"/{black,white,red,green}.bmp "$work/bake/"
eval "set -- ${command#radiosity }"
(cd "$work/bake" && "$program" "$@" >"$work/bake.out" 2>&1) || fail "the printed command failed: $(cat "$work/bake.out")"
for n in $(seq 0 15); do
    cmp -s "$work/light$n.bmp" "$work/bake/light$n.bmp" ||
        fail "light$n.bmp that Save wrote differs from the one of '$command'"
done

error_box_open && fail "an error box opened"
alive || fail "the program ended"
echo "ok"
