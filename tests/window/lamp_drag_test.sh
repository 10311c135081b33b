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

# The middle "x y" of the brightest light in the drawing panel of screenshot
# $1: each pixel weighted by its weakest channel (0 to 1) to the 8th power,
# so that the brightest white surfaces count and the red and green walls
# hardly do. The lamp's own white pixels are left out.
# The middle "x y" of the lamp's white pixels in the panel of screenshot $1.
lamp_middle() {
    pixels $px $py $pw $ph "$1" |
        awk '$3 >= 250 && $4 >= 250 && $5 >= 250 {sx += $1; sy += $2; s++}
            END {if (s > 0) printf "%d %d\n", sx / s, sy / s; else print "none"}'
}

light_middle() {
    pixels $px $py $pw $ph "$1" |
        awk '$3 >= 250 && $4 >= 250 && $5 >= 250 {next}
            {m = $3; if ($4 < m) m = $4; if ($5 < m) m = $5; w = (m / 255) ^ 8; sx += w * $1; sy += w * $2; s += w}
            END {if (s > 0) printf "%d %d\n", sx / s, sy / s; else print "none"}'
}

# The room seen from straight above first (the view tilted as far as it
# goes, a drag up on the black below the lamp): the floor fills the panel,
# the walls are seen edge-on and the ceiling from its back, which is not
# drawn; the lamp is drawn from both sides.
xdotool mousemove --sync $((form_x + px + 20)) $((form_y + py + ph - 10)) mousedown 1
for step in $(seq 1 10); do
    xdotool mousemove --sync $((form_x + px + 20)) $((form_y + py + ph - 10 - 20 * step))
done
xdotool mouseup 1

# Before any command the lamp alone is drawn in white, a square once the
# view from above shows: press in its middle. The press holds the view still.
tilted() {
    panel_white_box "no lamp drawn"
    ((b - t > 40))
}
poll 10 tilted || fail "the drag did not tilt the view: the lamp is drawn at $box"
lamp_x=$(((l + r) / 2)) lamp_y=$(((t + b) / 2))
note "lamp band $box, pressed at $lamp_x $lamp_y"
xdotool mousemove --sync $((form_x + lamp_x)) $((form_y + lamp_y)) mousedown 1
# A nudge starts the light with the lamp near the middle of the ceiling:
# the light to compare with, seen from the view the press holds.
x=$((lamp_x + 2)) y=$lamp_y
xdotool mousemove --sync $((form_x + x)) $((form_y + y))
wait_icon 'Full light in [0-9.]+ s' 60 || fail "no full light after a nudge of the lamp: $icon"
shot "$work/before.png"
read -r before_x before_y <<<"$(light_middle "$work/before.png")"
read -r lamp_before_x lamp_before_y <<<"$(lamp_middle "$work/before.png")"
note "the light's middle at $before_x $before_y, the lamp's at $lamp_before_x $lamp_before_y: $icon"
nudged=$icon

# Right and down on the screen, until the walls stop it on its way to a
# corner. The lamp follows the mouse on the screen, and at a wall it slides
# along it: either way it goes right on the screen.
for step in $(seq 1 30); do
    x=$((x + 8)) y=$((y + 3))
    xdotool mousemove --sync $((form_x + x)) $((form_y + y))
done
# The status line follows: a stage of the new light, or its end.
new_light() {
    icon_matches '(First|Full) light' && [[ $icon != "$nudged" ]]
}
poll 20 new_light || fail "the status line did not follow the drag: $icon"
note "during the drag: $icon"
# Released, and at once a press on the black holds the view again (the room
# turns on by a fraction of a degree in between), so that the light is
# compared from one view.
xdotool mouseup 1 mousemove --sync $((form_x + px + 20)) $((form_y + py + ph - 20)) mousedown 1
released=${EPOCHREALTIME/[.,]/}
# The light went the lamp's way: its move, projected on the lamp's move, is
# at least a fifth as long as the lamp's. The light of the last place comes
# in the background: looked for until it shows.
light_followed() {
    shot "$work/after.png"
    read -r after_x after_y <<<"$(light_middle "$work/after.png")"
    read -r lamp_after_x lamp_after_y <<<"$(lamp_middle "$work/after.png")"
    awk -v lx=$((lamp_after_x - lamp_before_x)) -v ly=$((lamp_after_y - lamp_before_y)) \
        -v mx=$((after_x - before_x)) -v my=$((after_y - before_y)) 'BEGIN {
            lamp = sqrt(lx * lx + ly * ly)
            exit !(lx > 20 && (mx * lx + my * ly) / lamp > lamp / 5)
        }'
}
poll 30 light_followed || fail "the light did not follow the lamp: the lamp went from $lamp_before_x $lamp_before_y to" \
    "$lamp_after_x $lamp_after_y, the light's middle from $before_x $before_y to $after_x $after_y"
waited=$(((${EPOCHREALTIME/[.,]/} - released) / 1000))
xdotool mouseup 1
note "$waited ms after the release the light's middle is at $after_x $after_y, the lamp's at $lamp_after_x $lamp_after_y"

# The full light, the command that reproduces it, and Save.
wait_icon 'Full light in [0-9.]+ s, the light of: radiosity bake ' 120 || fail "no full light: $icon"
command=$(sed -n 's/^radiosity: full light in [0-9.]* s, the light of: //p' "$work/stderr" | tail -n 1)
[[ $command == "radiosity bake --lamp ceiling --seed "*" --lamp-at 0:"* ]] ||
    fail "the window printed no bake command with the lamp's place: '$command'"
# The walls stopped the lamp on its way to the corner: its 10-unit square
# inside the 40-unit room, its centre at most 15 units from the middle, and
# that far on one axis at least.
[[ $command =~ --lamp-at\ 0:(-?[0-9.e-]+),19,(-?[0-9.e-]+)$ ]] || fail "no place of lamp 0 in '$command'"
awk -v x="${BASH_REMATCH[1]}" -v z="${BASH_REMATCH[2]}" 'BEGIN {
        ax = x < 0 ? -x : x; az = z < 0 ? -z : z
        exit !(ax <= 15 && az <= 15 && (ax == 15 || az == 15))
    }' || fail "the lamp did not stop at the walls: '$command'"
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
