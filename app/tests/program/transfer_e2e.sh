#!/usr/bin/env bash
# The program under Xvfb with the demo world at 1280 x 800: a click on the activity bar's "Import /
# export connections" opens the transfer window and Escape closes it, in each theme, each run with its
# own home and configuration. The texts are read from the program's text dump; the screenshots stay in the
# output folder for a person to look at.
#   transfer_e2e.sh <korvel-app> <output folder>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 420 "$@"
e2e_require xdotool import compare identify

mkdir -p "$work/tmp"
window_area="640x560+320+100"  # the transfer window, centred

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/home-$theme"
    ready="$work/ready-$theme"
    rm -f "$ready"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout-$theme" 2>"$work/stderr-$theme" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr-$theme" 600
    e2e_resize 1280 800
    xdotool mousemove --window "$win" 600 790 || fail "xdotool could not move the pointer"

    e2e_click_item "Import / export connections"
    shot="$out/transfer-window-$theme.png"
    e2e_wait_text 'Import and export' 30 "$window_area" || fail "no transfer window after the activity bar's click"
    e2e_wait_text 'Include passwords' 10 "$window_area" || fail "the export option is not shown"
    settled_shot "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    echo "$theme: $shot"

    # Escape closes it.
    press Escape
    e2e_wait_gone 'Import and export' || fail "the window is still open after Escape"
    closed="$out/transfer-window-closed-$theme.png"
    settled_shot "$closed"
    e2e_stop
done
echo "ok"
