#!/usr/bin/env bash
# SIGTERM to the window while its Save writes a set of 900 light files (a
# wall of 30 x 30 quads facing the camera, a lamp before it): the
# signal waits whichever of the window's threads the system hands it to
# (its live light's, the GL driver's), the folder ends up holding the old
# set or the new one whole, never a mix and never a temporary, and then the
# signal ends the program.
source "$(dirname "$0")/lib.sh" "$@"

make_scene 2x2
printf 'newmtl lamp\nKe 1 1 1\n' >"$work/floor.mtl"
awk 'BEGIN {
  print "mtllib floor.mtl"
  for (i = 0; i <= 30; i++) for (j = 0; j <= 30; j++) print "v", i - 15, j - 15, 0
  for (i = 0; i < 30; i++) for (j = 0; j < 30; j++) {
    a = i * 31 + j + 1
    print "f", a, a + 31, a + 32, a + 1
  }
  print "v -2 -2 -1\nv 2 -2 -1\nv 2 2 -1\nv -2 2 -1\nusemtl lamp"
  print "f 962 963 964 965"
}' >"$work/floor.obj"

write_old_set() {
    for n in $(seq 0 899); do printf 'old %d' "$n" >"$work/light$n.bmp"; done
}
temporaries() { compgen -G "$work/*.tmp-*" >/dev/null; }
old_files() { grep -l '^old ' "$work"/light*.bmp 2>/dev/null | wc -l; }

caught=0
for attempt in 1 2 3 4 5 6; do
    write_old_set
    start_window --room floor.obj
    wait_icon 'Full light in' 120 || fail "no full light: $icon"
    click "${button2[@]}"
    # The signal as soon as the set's temporaries show.
    seen=0
    for _ in $(seq 2000); do
        if temporaries; then seen=1; break; fi
        icon_matches '^Radiosity: Saved' && break
        sleep 0.002
    done
    kill -TERM "$pid"
    wait_exit 60 || fail "the program did not end after SIGTERM"
    temporaries && fail "attempt $attempt: temporaries left: $(ls "$work" | grep -c tmp-)"
    old=$(old_files)
    [[ $old == 0 || $old == 900 ]] || fail "attempt $attempt: a mix of $old old files and $((900 - old)) new"
    note "attempt $attempt: signal during the save: $seen; old files left: $old"
    if ((seen)); then
        caught=$((caught + 1))
        break
    fi
done
((caught > 0)) || fail "no signal came while the set was written"
echo "ok"
