# Helpers for the window tests, sourced by each tests/window/*_test.sh:
#   source lib.sh PROGRAM ASSETS
# They run on the X server that run-with-xvfb started (DISPLAY is set), with
# no window manager: the window's client area is its outer area and lies at
# the position the program asks for.
set -uo pipefail

program=$(realpath "$1")
assets=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Screen position of the client area and the layout inside it, in pixels.
form_x=70
form_y=23
title_h=33   # the top strip
strip_w=209  # the left strip
# Client coordinates of the controls' centres.
item_ceiling=(100 64)
item_floor=(100 84)
button1=(104 117)
button2=(104 149)
button3=(104 181)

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

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $work/stderr ]]; then
        echo "--- the program's stderr:" >&2
        cat "$work/stderr" >&2
    fi
    exit 1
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

# Starts the program in the working folder and waits for its window; sets
# pid and window.
start_window() {
    (cd "$work" && exec "$program" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    window=
    local _
    for _ in $(seq 100); do
        window=$(xdotool search --name '^Radiosity' 2>/dev/null | head -n 1)
        [[ -n $window ]] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window opened"
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window appeared within 10 s"
    # Let the first frames be drawn.
    sleep 1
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
    local limit=$1 _
    exit_status=running
    for _ in $(seq $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            exit_status=0
            wait "$pid" || exit_status=$?
            pid=
            return 0
        fi
        sleep 0.1
    done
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
    local x=$1 y=$2 w=$3 h=$4 file=$5
    convert "$file" -crop "${w}x${h}+$((form_x + x))+$((form_y + y))" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 |
        awk -v ox="$x" -v oy="$y" -v w="$w" '{i = NR - 1; print ox + i % w, oy + int(i / w), $1, $2, $3}'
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
