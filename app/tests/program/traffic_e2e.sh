#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the Traffic tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme: the table fills with the real
# exchanges of the polling, newest first, and the side inspector dissects the newest one. The texts are
# read from the program's text dump; the screenshots are kept in the output folder.
#   traffic_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window, the explorer put away (Ctrl B) once the tab is up.
set -uo pipefail

app="$1"
out="$2"
tabs="940x34+340+41"        # the tab row, right of the explorer
body="860x360+40+76"        # the toolbar, the header line and the newest rows
header="600x30+40+125"      # the header line: the frame count, and the paused mark
table="860x420+40+155"      # the table's header and rows
inspector="370x560+905+150" # the side inspector's request and response

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import mbpoll


for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=traffic:1 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75

    e2e_click_text 'Traffic' "$tabs"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 790 || fail "xdotool could not move the pointer"

    # The polling's reads, listed with their summaries, and the newest one dissected.
    e2e_wait_text 'Read HR' 30 "$body" || fail "the table lists no read of the polling"
    e2e_wait_match '[0-9]+ frames' 10 "$header" || fail "the header does not count the frames"
    e2e_wait_text 'Response' 10 "$inspector" || fail "the inspector does not show the newest exchange"
    e2e_wait_text 'temp_room' 10 "$inspector" || fail "the inspector does not name the map's registers"
    shot="$out/traffic-live-$theme.png"
    e2e_shot "$shot"

    # Paused, the table holds while the polling goes on; resumed, the new frames come in at its top.
    e2e_click_item 'Pause'
    xdotool mousemove --window "$win" 1200 790
    e2e_wait_text 'paused' 20 "$header" || fail "the header does not say the table is paused"
    paused="$out/traffic-paused-$theme.png"
    e2e_shot "$paused"
    held=$(e2e_lines "$table")
    [ -n "$held" ] || fail "the paused table shows no rows"
    # Three polls of 1 s go by.
    sleep 3
    [ "$(e2e_lines "$table")" = "$held" ] || fail "the paused table took new frames"
    e2e_click_item 'Resume'
    xdotool mousemove --window "$win" 1200 790
    e2e_wait_gone 'paused' 20 "$header" || fail "the header still says the table is paused"
    grown=""
    for _ in $(seq 100); do
        [ "$(e2e_lines "$table")" != "$held" ] && { grown=1; break; }
        sleep 0.1
    done
    [ -n "$grown" ] || fail "the resumed table took no new frames"
    echo "$theme: $shot, $paused"

    e2e_stop
done
echo "ok"
