#!/usr/bin/env bash
# The program under Xvfb with the demo world at 1280 x 800: Ctrl+N opens the connection window over it,
# a name is typed into its focused Name field, Modbus TCP is chosen, and Escape asks before the changes
# go; in each theme. The window's title and fields are read from the program's text dump; the
# screenshots stay in the output folder for a person to look at.
#   connection_window_e2e.sh <korvel-app> <output folder>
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

# The window is 780 x 640 and centred: its title bar starts at (250, 80) in a 1280 x 800 window.
title_area="400x40+250+82"
body_area="540x300+446+130"
# Inside the Name field's frame.
name_area="250x24+474+169"

for theme in dark light; do
    stage="$theme"
    ready="$work/ready-$theme"
    rm -f "$ready"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout-$theme" 2>"$work/stderr-$theme" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr-$theme" 600
    e2e_resize 1280 800
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"

    press ctrl+n
    shot="$out/connection-window-$theme.png"
    e2e_wait_text 'New connection' 30 "$title_area" || fail "no connection window after Ctrl+N"
    # The Name field has the focus: typing goes into it.
    xdotool type --delay 80 "Line B" || fail "xdotool could not type"
    e2e_wait_text 'Line B' 30 "$name_area" || fail "the typed name is not in the Name field"
    # Modbus TCP: the transport's chip, then its section in the navigation.
    e2e_click_text 'Modbus TCP' "$body_area"
    e2e_wait_text 'MBAP' 30 "$body_area" || fail "Modbus TCP was not chosen"
    settled_shot "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    echo "$theme: $shot"

    # Escape asks before the typed connection goes; "Discard changes" closes the window and drops it.
    press Escape
    e2e_wait_text 'Discard the changes to this connection?' 30 || fail "Escape did not ask about the changes"
    e2e_text_present 'MBAP' || fail "the window closed on Escape with changes"
    settled_shot "$out/connection-window-asked-$theme.png"
    e2e_click_item 'Discard changes'
    # Its own texts leave the window with it ("New connection" is also the empty editor's hint).
    e2e_wait_gone 'MBAP' || fail "the window is still open after Discard changes"
    e2e_text_absent 'Line B' || fail "the window's draft is still shown after Discard changes"
    closed="$out/connection-window-closed-$theme.png"
    settled_shot "$closed"
    e2e_stop
done
echo "ok"
