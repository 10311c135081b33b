#!/usr/bin/env bash
# The commands as a person uses them: Save before anything writes nothing;
# Create lights the room; Save writes the sixteen files; Load with light3.bmp
# missing shows "File not found." and the window goes on; Load of the whole
# set shows the lit room without a computation, and a second Save writes the
# same files as the first.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
start_window
read -r px py pw ph < <(panel_rect $form_w $form_h)

click "${button2[@]}"
wait_icon "Nothing saved" 10 || fail "status after Save right after start: $icon"
(($(light_files) == 0)) || fail "Save right after start wrote $(light_files) files"
error_box_open && fail "Save right after start opened an error box"

# Create (a 4 x 4 start image keeps it short) lights the room.
click "${button1[@]}"
wait_icon 'Lightmaps computed in [0-9.]+ s \(2,048 probes\)' 60 || fail "status after Create: $icon"
wait_lit 40 || fail "no red and green walls seen after Create"
error_box_open && fail "Create opened an error box"

click "${button2[@]}"
wait_icon "Saved light0.bmp … light15.bmp in $work" 10 || fail "status after Save: $icon"
expected=$(for n in $(seq 0 15); do echo "light$n.bmp"; done | sort)
written=$(cd "$work" && ls light*.bmp | sort)
[[ $written == "$expected" ]] || fail "Save wrote: $(echo $written)"
mkdir "$work/first"
cp "$work"/light*.bmp "$work/first/"

# Load with light3.bmp missing: the error box says so; frames go on behind it.
rm "$work/light3.bmp"
click "${button3[@]}"
wait_error_box 10 || fail "no error box after Load without light3.bmp"
# The box's second line names the file.
wait_box_text 2 "$work/error.png"
check_box_text "File not found." "$work/error.png"
frame_drawn() {
    shot "$work/error2.png"
    (($(panel_difference "$work/error.png" "$work/error2.png") > 0))
}
poll 10 frame_drawn || fail "no frame drawn while the error box is open"
close_error_box
alive || fail "the program ended after the error"
[[ $(icon_name) =~ "Load stopped: File not found. light3.bmp" ]] || fail "status after the failed Load: $(icon_name)"

# Load of the whole set: lit at once, and the same lightmaps as saved (a
# computation would have drawn other random rolls).
cp "$work/first/light3.bmp" "$work/"
rm "$work"/light{0,7,15}.bmp
cp "$work"/first/light{0,7,15}.bmp "$work/"
click "${item_floor[@]}"
click "${button3[@]}"
wait_icon "Loaded 16 lightmaps" 10 || fail "status after Load: $icon"
wait_lit 40 || fail "no red and green walls seen after Load"
error_box_open && fail "Load of the whole set opened an error box"
mkdir "$work/second"
mv "$work"/light*.bmp "$work/second/"
click "${button2[@]}"
wait_icon "Saved light0.bmp" 10 || fail "status after the second Save: $icon"
for n in $(seq 0 15); do
    cmp -s "$work/first/light$n.bmp" "$work/light$n.bmp" || fail "light$n.bmp differs after Save, Load, Save"
done

# Create without a scene file: the error box names it, and the commands are
# usable again afterwards.
rm "$work/white.bmp"
click "${button1[@]}"
wait_error_box 20 || fail "no error box after Create without white.bmp"
wait_box_text 2 "$work/create-error.png"
check_box_text "File not found." "$work/create-error.png"
close_error_box
[[ $(icon_name) =~ "Create stopped: File not found. white.bmp" ]] || fail "status after the failed Create: $(icon_name)"
poll 10 commands_are enabled "$work/after-error.png" ||
    fail "the buttons at rows$other_rows stay disabled after the failed Create"

alive || fail "the program ended"
echo "ok"
