#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the Scan tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme:
# - a unit-ID scan of units 1 to 12 finds one unit, the simulator's unit 10: the configured device with its
#   map; screenshots of the finished scan at 1280 x 800 and in the left of two panes are kept;
# - in the Address ranges mode a probe of unit 10 shows its holding registers 0-19 answering and in the
#   map, and the other three tables refusing with exception 02.
# The texts are read from the program's text dump; the screenshots stay in the output folder.
#   scan_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tabs="1240x34+40+41"         # the tab row
results="1240x110+40+160"    # the unit-ID scan's state line and its table
ranges="1240x120+40+285"     # the address-range table's rows

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import mbpoll

for theme in dark light; do
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=scan:1 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75
    press ctrl+b
    # The first run brings its Simulator tab forward as the simulator starts: the Scan tab is clicked
    # until it stays in front.
    front=""
    for _ in 1 2 3 4 5; do
        e2e_click_text 'Scan' "$tabs"
        xdotool mousemove --window "$win" 620 720 || fail "xdotool could not move the pointer"
        sleep 1
        if e2e_wait_text 'Exception counts as present' 4; then front=1; break; fi
    done
    [ -n "$front" ] || { e2e_shot "$out/front-$theme.png"; fail "the Scan tab does not come to the front"; }

    stage="$theme unit IDs"
    e2e_click_item 'to'
    press ctrl+a
    xdotool type --delay 100 12 || fail "xdotool could not type"
    e2e_wait_text 'estimated 12 × 50 ms' || fail "the scan's range did not take the typed end"
    e2e_click_item 'Start'
    xdotool mousemove --window "$win" 620 720
    e2e_wait_match '^Finished .* 1 present' 60 "$results" || fail "the scan did not finish with one unit present"
    e2e_wait_match '^10 ok .* cold-room-controller\.korvelmap\.json · configured' 30 "$results" ||
        fail "the scan does not list unit 10 with its map"
    e2e_shot "$out/scan-units-$theme.png"
    press ctrl+alt+2
    e2e_wait_match '^10 ok ' 30 620x80+40+270 || fail "the left pane does not show the unit that answered"
    split="$out/scan-units-split-$theme.png"
    e2e_shot "$split"
    press ctrl+alt+1

    stage="$theme address ranges"
    e2e_click_item 'Address ranges'
    e2e_click_item 'Probe'
    xdotool mousemove --window "$win" 620 720
    # The table reads row by row once every table of the unit has had its reads.
    e2e_wait_match '^Holding registers 0–19 20 FC03 in map' 60 "$ranges" ||
        fail "the probe does not show holding registers 0-19 answering and in the map"
    for kind in 'Input registers nothing answers FC04' 'Coils nothing answers FC01' 'Discrete inputs nothing answers FC02'; do
        e2e_wait_text "$kind exception 02 Illegal data address" 60 "$ranges" || fail "the probe does not show $kind refusing with exception 02"
    done
    shot="$out/scan-ranges-$theme.png"
    e2e_shot "$shot"
    echo "$theme: $out/scan-units-$theme.png, $split, $shot"

    e2e_stop
done
echo "ok"
