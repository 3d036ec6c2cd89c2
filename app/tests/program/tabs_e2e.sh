#!/usr/bin/env bash
# The program under Xvfb with the demo world and one tab of each kind: a screenshot per kind (and one
# of the window without a tab) left in the output folder; each must differ from the empty window. Then
# the whole window at 1440 x 900 and at its smallest, 900 x 600. Both themes.
#   tabs_e2e.sh <korvel-app> <output folder>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 1500 "$@"
e2e_require xdotool import compare identify

e2e_home "$work/home"
mkdir -p "$work/tmp"

# Starts the program on one tab (none for an empty value), waits for its first frame and for the
# window's picture to settle, and writes the screenshot.
shoot() {
    local name="$1" tab="$2" theme="$3" size="${4:-}" shot="$out/$1.png" ready="$work/ready-$1"
    stage="$name"
    rm -f "$ready"
    if [ -n "$tab" ]; then
        KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_TAB="$tab" \
            KORVEL_APP_READY_FILE="$ready" \
            "$app" >"$work/stdout-$name" 2>"$work/stderr-$name" &
    else
        KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
            "$app" >"$work/stdout-$name" 2>"$work/stderr-$name" &
    fi
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr-$name" 600
    if [ -n "$size" ]; then
        xdotool windowsize --sync "$win" "${size%x*}" "${size#*x}" || fail "the window was not resized"
    fi
    # The picture has settled when two screenshots in a row are the same.
    local prev="$work/prev.png" settled=0
    import -window "$win" "$prev" || fail "no screenshot"
    for _ in $(seq 100); do
        sleep 0.1
        import -window "$win" "$shot" || fail "no screenshot"
        if [ "$(compare -metric AE "$prev" "$shot" null: 2>&1)" = "0" ]; then
            settled=1
            break
        fi
        cp "$shot" "$prev"
    done
    [ "$settled" = 1 ] || fail "the window never settled"
    if [ -n "$size" ]; then
        [ "$(identify -format '%wx%h' "$shot")" = "$size" ] || fail "the screenshot is not $size"
    fi
    e2e_stop
    echo "$name: $shot"
}

for theme in dark light; do
shoot "empty-$theme" "" "$theme"
for entry in "device device:0:10" "bus bus:0" "traffic traffic:0" "scan scan:0" "simulator sim:1" \
    "decoder decoder" "map map:cold-room-controller.korvelmap.json" "recordings recordings" \
    "failed-bus bus:4"; do
    name="${entry%% *}"
    tab="${entry#* }"
    shoot "tab-$name-$theme" "$tab" "$theme"
    diff=$(compare -metric AE "$out/empty-$theme.png" "$out/tab-$name-$theme.png" null: 2>&1)
    [ "${diff%% *}" != "0" ] || fail "tab-$name-$theme looks like the empty window"
done
# The whole window on a device of the demo world, at its usual size and at the smallest one.
shoot "window-1440x900-$theme" "device:0:10" "$theme" 1440x900
shoot "window-900x600-$theme" "device:0:10" "$theme" 900x600
done
echo "ok"
