#!/usr/bin/env bash
# The program under Xvfb with the demo world at 1280 x 800: a click on the activity bar's "Import /
# export connections" opens the transfer window and Escape closes it, in each theme, each run with its
# own home and configuration. The screenshots stay in the output folder for a person to look at.
#   transfer_e2e.sh <korvel-app> <output folder>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 420 "$@"
e2e_require xdotool import compare convert identify tesseract

mkdir -p "$work/tmp"
# The activity bar's import / export item sits 36 px above the status bar, centred in the 40 px strip.
transfer_item_x=20
transfer_item_y=753
window_area="640x560+320+100"

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/home-$theme"
    ready="$work/ready-$theme"
    rm -f "$ready"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout-$theme" 2>"$work/stderr-$theme" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr-$theme" 600
    xdotool windowsize --sync "$win" 1280 800 || fail "the window was not resized"
    xdotool mousemove --window "$win" 600 790 || fail "xdotool could not move the pointer"

    click "$transfer_item_x" "$transfer_item_y"
    shot="$out/transfer-window-$theme.png"
    shot_until "$shot" "$window_area" 'Import and export' 40 || fail "no transfer window after the activity bar's click"
    shot_until "$shot" "$window_area" 'Include passwords' 10 || fail "the export option is not shown"
    settled_shot "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    echo "$theme: $shot"

    # Escape closes it.
    press Escape
    closed="$out/transfer-window-closed-$theme.png"
    settled_shot "$closed"
    text=$(ocr "$closed" "$window_area")
    grep -qi 'Import and export' <<<"$text" && fail "the window is still open after Escape"
    e2e_stop
done
echo "ok"
