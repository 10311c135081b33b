#!/usr/bin/env bash
# A room of one's own in the window: the hall of rooms/ opens with its three
# lamps and its light starts at once; the lamp choice mirrors them; a drag holds and tilts the view; Create
# lights it, Save writes its 38 files and Load reads them back; a room file
# that turns bad shows the error box and the window goes on with its room. A
# bad room file at start stops the program with one line.
source "$(dirname "$0")/lib.sh" "$@"

# A file that is not a room: status 1, one line naming file and line.
printf 'v 0 0 0\nf 1 1 1\n' >"$work/bad.obj"
(cd "$work" && "$program" --room bad.obj >"$work/stdout" 2>"$work/stderr")
status=$?
((status == 1)) || fail "a bad room file at start gave status $status"
[[ $(wc -l <"$work/stderr") == 1 && $(cat "$work/stderr") == "radiosity: bad.obj:2: "* ]] ||
    fail "a bad room file at start said: $(cat "$work/stderr")"

make_scene
cp -r "$rooms" "$work/rooms"
start_window --room rooms/hall.obj
read -r px py pw ph < <(panel_rect $form_w $form_h)
centre_y=$((py + ph / 2))

# Before any command only the lamps are drawn, under the ceiling: above the
# middle of the panel; on the floor side, below it. Each check takes a new
# screenshot, so that it can be polled: a lamp choice shows at the next frame.
lamps() {
    panel_white_box "$1: no lamps drawn"
}
lamps_on() {
    lamps "$1"
    if [[ $1 == ceiling ]]; then
        ((b < centre_y))
    else
        ((t > centre_y))
    fi
}
lamps_on ceiling || fail "at start the lamps $box are not above the middle row $centre_y"
click "${item_floor[@]}"
poll 10 lamps_on floor || fail "on the floor the lamps $box are not below the middle row $centre_y"
click "${item_ceiling[@]}"
poll 10 lamps_on ceiling || fail "back on the ceiling the lamps $box are not above the middle row $centre_y"

# A drag: while the button is down the room stops turning; dragging down
# tilts it, and the lamps' band widens as it is seen from below. The press
# has taken effect once two pictures a moment apart are alike (the room
# turns 10 degrees a second, which changes the lamps' pixels in far less).
stands_still() {
    shot "$work/held1.png"
    sleep 0.2
    shot "$work/held2.png"
    d=$(panel_difference "$work/held1.png" "$work/held2.png")
    ((d == 0))
}
xdotool mousemove --sync $((form_x + px + pw / 2)) $((form_y + centre_y)) mousedown 1
poll 10 stands_still || fail "the view kept turning while the mouse button was held ($d pixels changed)"
lamps "held"
held_box=$box
# Still after a second more, when it would have turned 10 degrees.
sleep 1
shot "$work/held3.png"
d=$(panel_difference "$work/held2.png" "$work/held3.png")
((d == 0)) || fail "the view turned while the mouse button was held ($d pixels changed)"
read -r hl ht hr hb <<<"$held_box"
tilted() {
    lamps "tilted"
    ((b - t > hb - ht + 10))
}
xdotool mousemove --sync $((form_x + px + pw / 2)) $((form_y + centre_y + 60))
poll 10 tilted || fail "dragging down did not tilt the view: lamps $held_box, then $box"
xdotool mouseup 1

# The hall opened lit: its light started with the window (and followed the
# lamps to the floor side and back); once the full light is in, the status
# line names the bake command of that light. The camera frames the room from
# its bounding sphere: it fills most of the panel.
wait_icon 'Full light in [0-9.]+ s, the light of: radiosity bake --room rooms/hall.obj --lamp ceiling --seed [0-9]+$' 60 ||
    fail "the hall did not open lit: $icon"
shot "$work/opened.png"
read -r fl ft fr fb < <(pixels $px $py $pw $ph "$work/opened.png" |
    awk '$3 + $4 + $5 > 30 {if (!n++) {l = r = $1; t = b = $2}; if ($1 < l) l = $1; if ($1 > r) r = $1
        if ($2 < t) t = $2; if ($2 > b) b = $2} END {if (n) print l, t, r, b; else print 0, 0, 0, 0}')
note "opened lit: the room spans $fl $ft $fr $fb of the panel $px $py $pw $ph"
# The hall is flat (12 x 4 x 8 m): its sphere fills the panel's height, the
# room itself half the panel's width or height at least, however it is
# turned (a camera as far away as the built-in room's scale puts it, 30 m
# instead of 21.6, shows it a third smaller).
(((fr - fl) * 2 > pw || (fb - ft) * 2 > ph)) || fail "the hall spans only $fl $ft $fr $fb of the panel $pw x $ph"

click "${button1[@]}"
wait_icon 'Lightmaps computed in [0-9.]+ s \(4,864 probes\)' 60 || fail "status after Create: $icon"
error_box_open && fail "Create opened an error box"
shot "$work/lit.png"
lit=$(pixels $px $py $pw $ph "$work/lit.png" | awk '$3 + $4 + $5 > 60 {n++} END {print n + 0}')
((lit > 5000)) || fail "only $lit pixels lit after Create"

click "${button2[@]}"
wait_icon "Saved light0.bmp … light37.bmp in $work" 10 || fail "status after Save: $icon"
(($(light_files) == 38)) || fail "Save wrote $(light_files) files"
click "${button3[@]}"
wait_icon "Loaded 38 lightmaps" 10 || fail "status after Load: $icon"

# The room file turns bad: Create shows the error box; the room stays.
printf 'v 0 0 0\nf 1 1 1\n' >"$work/rooms/hall.obj"
click "${button1[@]}"
wait_error_box 10 || fail "no error box after Create with a bad room file"
close_error_box
[[ $(icon_name) =~ "Create stopped: rooms/hall.obj:2: " ]] || fail "status after the bad room file: $(icon_name)"
click "${button2[@]}"
wait_icon "Saved light0.bmp … light37.bmp" 10 || fail "the room did not stay: $icon"

alive || fail "the program ended"
echo "ok"
