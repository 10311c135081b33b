#!/usr/bin/env bash
# A display whose OpenGL cannot serve the window: no driver for it (the
# display's GL then refuses every context with X errors), or a GL older
# than the framebuffer objects the window draws into. Either way the
# program says so in one line of its own, with no flood of X errors, and
# ends at once with the status of a window that cannot open here.
source "$(dirname "$0")/lib.sh" "$@"

make_scene
cases=(
    "no driver|LIBGL_DRIVERS_PATH=/nonexistent|gives the window no working OpenGL"
    "OpenGL 2.1 without framebuffer objects|MESA_GL_VERSION_OVERRIDE=2.1|offers OpenGL 2.1"
)
for case in "${cases[@]}"; do
    IFS='|' read -r name setting says <<<"$case"
    status=0
    (cd "$work" && env "$setting" MESA_EXTENSION_OVERRIDE="-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object" \
        timeout 60 "$program" >"$work/stdout" 2>"$work/stderr") || status=$?
    [[ $status == 124 ]] && fail "$name: the program did not end"
    [[ $status == 3 ]] || fail "$name: exit status $status, expected 3"
    ours=$(grep -c '^radiosity: ' "$work/stderr")
    [[ $ours == 1 ]] || fail "$name: $ours lines of the program's own, expected 1"
    grep -q "^radiosity: the display '.*' $says" "$work/stderr" || fail "$name: the line does not say why"
    grep -q '^XRequest' "$work/stderr" && fail "$name: X errors printed one by one"
    echo "$name: $(grep '^radiosity: ' "$work/stderr")"
done
echo "ok"
