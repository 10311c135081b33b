# Helpers for the window tests, sourced by each tests/window/*_test.sh:
#   source lib.sh PROGRAM ASSETS
# They run on the X server that run-with-xvfb started (DISPLAY is set), with
# no window manager: the window's client area is its outer area and lies at
# the position the program asks for.
set -uo pipefail

program=$(realpath "$1")
assets=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rooms=$(realpath "$here/../../rooms")

# The window's layout in pixels, as the program defines it: the screen
# position of the client area (form_x, form_y), its size (form_w, form_h),
# the strips (title_h, strip_w), the controls' centres in client
# coordinates (item_ceiling, item_floor, button1..3, cancel) and the
# progress bar's rectangle.
eval "$("${PRINT_LAYOUT:?the window tests run under CTest, which names print_layout}")" ||
    { echo "FAIL: $PRINT_LAYOUT" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/radiosity-window-XXXXXX")
pid=
cleanup() {
    if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    if [[ -n ${KEEP_WINDOW_TEST:-} ]]; then
        echo "kept $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# Ends the test with status 1, also when called inside $(...) or a pipeline:
# there `exit` alone would end only that subshell, and the test would read
# the empty or partial output as a result and go on to pass.
fail() {
    echo "FAIL: $*" >&2
    if [[ -s $work/stderr ]]; then
        echo "--- the program's stderr:" >&2
        cat "$work/stderr" >&2
    fi
    if ((BASHPID != $$)); then
        kill -s TERM $$
    fi
    exit 1
}
trap 'exit 1' TERM

# Runs COMMAND (in this shell, so that what it sets stays set for a failure's
# message) until it succeeds, at most LIMIT whole seconds after the first try,
# which always runs: poll LIMIT COMMAND [ARGS...]. The window tests wait for
# what they need to see this way, never for a fixed time: on a loaded
# machine a frame, a click or a resize can take seconds to show.
poll() {
    local limit=$1
    shift
    local deadline=$((${EPOCHREALTIME/[.,]/} + limit * 1000000))
    until "$@"; do
        ((${EPOCHREALTIME/[.,]/} < deadline)) || return 1
        sleep 0.1
    done
}

note() {
    echo "$*" >&2
}

# Puts the four scene pictures into the working folder: the surface
# textures of assets/ where they exist (made here where not), and a black
# start lightmap of the size asked for (4x4 by default, which keeps a
# computation to 2,048 probes).
make_scene() {
    local size=${1:-4x4} name
    convert -size "$size" xc:black "BMP3:$work/black.bmp" || fail "cannot make black.bmp"
    for name in white red green; do
        if [[ -f $assets/$name.bmp ]]; then
            cp "$assets/$name.bmp" "$work/"
        else
            local colour=$name
            [[ $name == green ]] && colour='rgb(0,255,0)'
            convert -size 8x8 "xc:$colour" "BMP3:$work/$name.bmp" || fail "cannot make $name.bmp"
        fi
    done
}

# Starts the program in the working folder, with any arguments given, and
# waits for its window and its first frame; sets pid and window.
start_window() {
    (cd "$work" && exec "$program" "$@" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    window=
    poll 20 window_opened || fail "no window appeared within 20 s"
    poll 20 window_drawn || fail "the window was not drawn within 20 s (no lamp in the drawing panel, or no left strip)"
}

window_opened() {
    window=$(xdotool search --name '^Radiosity' 2>/dev/null | head -n 1)
    [[ -n $window ]] && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window opened"
    return 1
}

# Whether the window shows its left strip and a frame: every frame draws the
# lamps, which are white.
window_drawn() {
    local px py pw ph
    read -r px py pw ph < <(panel_rect $form_w $form_h)
    shot "$work/drawn.png"
    is_face $(pixel $((strip_w / 2)) $((form_h - 10)) "$work/drawn.png") &&
        [[ $(white_box $px $py $pw $ph "$work/drawn.png") != none ]]
}

# Asks the window to close as a window manager's close button does.
close_window() {
    if [[ ! -x $work/wm_close ]]; then
        cc -O -o "$work/wm_close" "$here/wm_close.c" -lX11 || fail "cannot build wm_close"
    fi
    "$work/wm_close" "$window"
}

# Waits up to $1 seconds for the program to end; sets exit_status to its
# status, or to "running".
wait_exit() {
    exit_status=running
    poll "$1" program_ended
}

program_ended() {
    kill -0 "$pid" 2>/dev/null && return 1
    exit_status=0
    wait "$pid" || exit_status=$?
    pid=
}

alive() {
    kill -0 "$pid" 2>/dev/null
}

# Client area size of the window: "W H".
window_size() {
    xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'
}

window_position() {
    xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}

# Screenshot of the whole screen into $1.
shot() {
    import -window root -depth 8 "$1" || fail "screenshot failed"
}

# The pixels of a client rectangle of screenshot $1, one "x y r g b" per line
# in client coordinates: pixels X Y W H FILE.
pixels() {
    screen_pixels $((form_x + $1)) $((form_y + $2)) "$3" "$4" "$5" |
        awk -v fx="$form_x" -v fy="$form_y" '{print $1 - fx, $2 - fy, $3, $4, $5}'
}

# The same in screen coordinates: screen_pixels X Y W H FILE. A tool that
# fails ends the test: no pixels must not read as no pixels of a colour.
screen_pixels() {
    local x=$1 y=$2 w=$3 h=$4 file=$5
    convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 |
        awk -v ox="$x" -v oy="$y" -v w="$w" '{i = NR - 1; print ox + i % w, oy + int(i / w), $1, $2, $3}'
    local status=("${PIPESTATUS[@]}")
    [[ ${status[*]} == "0 0 0" ]] ||
        fail "cannot read the pixels ${w}x$h+$x+$y of $file (convert, od, awk: ${status[*]})"
}

# How many pixels of the drawing panel differ between two screenshots of a
# window of the first size: panel_difference FILE1 FILE2.
panel_difference() {
    local px py pw ph
    read -r px py pw ph < <(panel_rect $form_w $form_h)
    local crop="${pw}x${ph}+$((form_x + px))+$((form_y + py))"
    convert "$1" -crop "$crop" +repage "$work/difference-a.png" || fail "cannot crop $1"
    convert "$2" -crop "$crop" +repage "$work/difference-b.png" || fail "cannot crop $2"
    # compare prints the count on stderr and exits 1 when the pictures
    # differ, 2 when it fails.
    local d status=0
    d=$(compare -metric AE "$work/difference-a.png" "$work/difference-b.png" null: 2>&1) || status=$?
    ((status <= 1)) && [[ $d =~ ^[0-9]+$ ]] || fail "compare (status $status): $d"
    echo "$d"
}

# "r g b" of one client pixel of screenshot $3.
pixel() {
    pixels "$1" "$2" 1 1 "$3" | awk '{print $3, $4, $5}'
}

# Bounding box "left top right bottom" of the white pixels (every channel
# at least 200) in a client rectangle; "none" when there are none:
# white_box X Y W H FILE.
white_box() {
    pixels "$@" | awk '
        $3 >= 200 && $4 >= 200 && $5 >= 200 {
            if (n++ == 0) {l = r = $1; t = b = $2}
            if ($1 < l) l = $1; if ($1 > r) r = $1
            if ($2 < t) t = $2; if ($2 > b) b = $2
        }
        END {if (n) print l, t, r, b; else print "none"}'
}

# Takes a screenshot into $work/shot.png and finds the white pixels of the
# drawing panel: sets box ("left top right bottom") and l, t, r, b; fails
# with the message $1 when there are none.
panel_white_box() {
    local px py pw ph
    read -r px py pw ph < <(panel_rect $form_w $form_h)
    shot "$work/shot.png"
    box=$(white_box $px $py $pw $ph "$work/shot.png")
    [[ $box != none ]] || fail "$1"
    read -r l t r b <<<"$box"
}

# Counts the pixels of a client rectangle that are neither black nor white:
# other_pixels X Y W H FILE.
other_pixels() {
    pixels "$@" | awk '
        !(($3 <= 8 && $4 <= 8 && $5 <= 8) || ($3 >= 200 && $4 >= 200 && $5 >= 200)) {n++}
        END {print n + 0}'
}

# The drawing panel's client rectangle "X Y W H" for a client size W H.
panel_rect() {
    echo "$strip_w $title_h $(($1 - strip_w)) $(($2 - title_h))"
}

click() {
    xdotool mousemove --sync $((form_x + $1)) $((form_y + $2)) click 1
}

# Is a colour grey-ish light (the toolkit's background)? r g b
is_face() {
    (($1 >= 150 && $1 <= 240 && $2 >= 150 && $2 <= 240 && $3 >= 150 && $3 <= 240))
}

is_black() {
    (($1 <= 8 && $2 <= 8 && $3 <= 8))
}

# Counts the pixels of a client rectangle that are clearly red (red_pixels)
# or clearly green (green_pixels): X Y W H FILE.
red_pixels() {
    pixels "$@" | awk '$3 >= 100 && $3 > 2 * $4 && $3 > 2 * $5 {n++} END {print n + 0}'
}
green_pixels() {
    pixels "$@" | awk '$4 >= 100 && $4 > 2 * $3 && $4 > 2 * $5 {n++} END {print n + 0}'
}

# Counts the lightmap files in the working folder.
light_files() {
    find "$work" -maxdepth 1 -name 'light*.bmp' | wc -l
}

# Waits up to $1 seconds for the error box, a second window with the
# program's title; sets box.
wait_error_box() {
    box=
    poll "$1" error_box_found
}

error_box_found() {
    local id
    for id in $(xdotool search --name '^Radiosity' 2>/dev/null); do
        [[ $id != "$window" ]] && box=$id
    done
    [[ -n $box ]]
}

# Whether a window other than the main window carries the program's title.
error_box_open() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Radiosity' 2>/dev/null); do
        [[ $id != "$window" ]] && return 0
    done
    return 1
}

error_box_closed() {
    ! error_box_open
}

# Closes the error box with Return and waits up to 10 s for it to go.
close_error_box() {
    xdotool key --window "$box" Return 2>/dev/null
    poll 10 error_box_closed || fail "the error box did not close on Return"
}

# Takes screenshots into FILE until the error box shows LINES lines of text
# (10 s at most); sets lines: wait_box_text LINES FILE.
wait_box_text() {
    local want=$1 file=$2
    poll 10 box_shows_lines "$want" "$file" ||
        fail "the error box shows $lines lines of text, expected $want (the message and the file name)"
}

box_shows_lines() {
    shot "$2"
    lines=$(box_text_lines "$2")
    ((lines == $1))
}

box_geometry() {
    xwininfo -id "$box" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# Width in pixels of the first line of dark text in "x y r g b" lines.
first_line_width() {
    awk '($3 + $4 + $5) / 3 < 100 {dark[$2] = 1; if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1; if ($1 > hi[$2]) hi[$2] = $1}
        END {
            for (y in dark) if (first == "" || y + 0 < first) first = y + 0
            if (first == "") {print 0; exit}
            l = lo[first]; r = hi[first]
            for (y = first + 1; y in dark; y++) {if (lo[y] < l) l = lo[y]; if (hi[y] > r) r = hi[y]}
            print r - l + 1
        }'
}

# The width of the error box's first line of text, right of its icon and
# above its button: box_text_width FILE.
box_text_width() {
    local bx by bw bh
    read -r bx by bw bh < <(box_geometry)
    screen_pixels $((bx + 65)) $((by + 5)) $((bw - 70)) $((bh - 45)) "$1" | first_line_width
}

# How many lines of text the error box shows.
box_text_lines() {
    local bx by bw bh
    read -r bx by bw bh < <(box_geometry)
    screen_pixels $((bx + 65)) $((by + 5)) $((bw - 70)) $((bh - 45)) "$1" |
        awk '($3 + $4 + $5) / 3 < 100 {dark[$2] = 1}
            END {for (y in dark) if (!((y - 1) in dark) && !((y - 2) in dark)) n++; print n + 0}'
}

# The width the same measure gives for TEXT drawn in the box's font (the
# sans face fontconfig chooses, 14 pixels) on the box's grey.
expected_text_width() {
    # FLTK's sans face is whatever fontconfig gives for "sans": DejaVu Sans
    # on Debian.
    local font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    if command -v fc-match >/dev/null; then
        font=$(fc-match -f '%{file}' sans)
    fi
    convert -background '#C0C0C0' -fill black -font "$font" -pointsize 14 -density 72 \
        label:"$1" -bordercolor '#C0C0C0' -border 4 "$work/label.png" || fail "cannot draw '$1'"
    local w h
    read -r w h < <(identify -format '%w %h' "$work/label.png")
    screen_pixels 0 0 "$w" "$h" "$work/label.png" | first_line_width
}

# Checks that the error box's first line reads TEXT, by its width: within
# 4 pixels of TEXT's width and nearer to it than to any of the other texts
# the program can show there. check_box_text TEXT FILE
check_box_text() {
    local text=$1 file=$2 measured expected other
    measured=$(box_text_width "$file")
    expected=$(expected_text_width "$text")
    ((measured >= expected - 4 && measured <= expected + 4)) ||
        fail "error box text is $measured pixels wide, '$text' is $expected"
    for other in "File access denied." "Read beyond end of file." "I/O error 5." "Out of memory."; do
        [[ $other == "$text" ]] && continue
        local w
        w=$(expected_text_width "$other")
        local d1=$((measured - expected)) d2=$((measured - w))
        ((d1 * d1 < d2 * d2)) || fail "error box text ($measured px) could as well be '$other' ($w px)"
    done
}

# The window's icon name, which carries the status line (and the progress
# while a computation runs): "Radiosity: Loaded 16 lightmaps".
icon_name() {
    xprop -id "$window" _NET_WM_ICON_NAME 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'
}

# Waits up to $2 seconds for the icon name to match the extended regular
# expression $1; sets icon to the last name seen.
wait_icon() {
    poll "$2" icon_matches "$1"
}

icon_matches() {
    icon=$(icon_name)
    [[ $icon =~ $1 ]]
}

# Waits up to $1 seconds until the drawing panel has shown the red and the
# green wall (the room turns, so not always both in one picture).
wait_lit() {
    seen_red=0 seen_green=0
    poll "$1" walls_seen
}

walls_seen() {
    local px py pw ph
    read -r px py pw ph < <(panel_rect $(window_size))
    shot "$work/lit.png"
    (($(red_pixels $px $py $pw $ph "$work/lit.png") > 500)) && seen_red=1
    (($(green_pixels $px $py $pw $ph "$work/lit.png") > 500)) && seen_green=1
    ((seen_red && seen_green))
}

# Pixels of the progress bar's filled part in screenshot $1.
bar_filled() {
    pixels "${progress[@]}" "$1" | awk '$3 >= 100 && $3 <= 140 && $4 >= 140 && $4 <= 180 && $5 >= 210 {n++} END {print n + 0}'
}

# Dark (caption) pixels of the button at client row $1 in screenshot $2: few
# when the button is disabled and its caption greyed.
caption_pixels() {
    pixels 12 $(($1 - 6)) 185 12 "$2" | awk '$3 < 80 {n++} END {print n + 0}'
}

# Whether the three command buttons are all enabled or all disabled in a
# new screenshot FILE; sets other_rows to the rows of the buttons that are
# not: commands_are enabled|disabled FILE.
commands_are() {
    local state=$1 file=$2 row dark
    shot "$file"
    other_rows=
    for row in ${button1[1]} ${button2[1]} ${button3[1]}; do
        dark=$(caption_pixels "$row" "$file")
        if [[ $state == enabled ]]; then
            ((dark > 40)) || other_rows+=" $row"
        else
            ((dark < 5)) || other_rows+=" $row"
        fi
    done
    [[ -z $other_rows ]]
}
