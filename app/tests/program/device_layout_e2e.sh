#!/usr/bin/env bash
# The program under Xvfb with the demo world on the device tab of the bench's unit 10, at 1280 x 800 (the
# size a window opens at without saved settings) with the explorer docked, then split into two columns,
# in each theme. The registers table must show its value and unit columns beside the addresses in both;
# the header row's words are read from the program's text dump (a column cut off by the pane is not in
# it). The screenshots stay in the output folder for a person to look at.
#   device_layout_e2e.sh <korvel-app> <output folder>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 420 "$@"
e2e_require xdotool import compare identify

e2e_home "$work/home"
mkdir -p "$work/tmp"

# The header row in the area <geometry> (WxH+X+Y) holds "value" and "unit", both after "name": the value
# column is in sight.
expect_value_column() {
    local png="$1" geometry="$2"
    e2e_wait_match '^addr name .*value unit' 30 "$geometry" || fail "$(basename "$png"): no value and unit columns"
    echo "$(basename "$png"): $(e2e_lines "$geometry" | grep -m 1 '^addr')"
}

for theme in dark light; do
    stage="$theme"
    ready="$work/ready-$theme"
    rm -f "$ready"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_TAB="device:0:10" \
        KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout-$theme" 2>"$work/stderr-$theme" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr-$theme" 600
    e2e_resize 1280 800
    # Off the table, so that no row is lit under the pointer.
    xdotool mousemove --window "$win" 640 790 || fail "xdotool could not move the pointer"

    shot="$out/device-1280x800-$theme.png"
    settled_shot "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    # The editor right of the explorer, under the toolbar, where the table starts.
    expect_value_column "$shot" 940x120+340+150

    press ctrl+alt+2
    shot="$out/device-1280x800-split-$theme.png"
    settled_shot "$shot"
    # The left column only; its narrower toolbar may take two rows.
    expect_value_column "$shot" 470x200+340+150
    e2e_stop
done
echo "ok"
