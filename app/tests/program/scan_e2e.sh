#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the Scan tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme:
# - a unit-ID scan of units 1 to 12 finds one unit, the simulator's unit 10: the configured device with its
#   map; screenshots of the finished scan at 1280 x 800 and in the left of two panes are kept;
# - in the Address ranges mode a probe of unit 10 shows its holding registers 0-19 answering and in the
#   map, and the other three tables refusing with exception 02.
# The texts are read off the screenshots with tesseract.
#   scan_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tab_x=140 tab_y=58
to_x=185 to_y=134            # the "to" field of the unit-ID scan
start_x=766 start_y=134      # Start, right of the estimate of 247 units
ranges_x=192 ranges_y=94     # the "Address ranges" chip
probe_x=611 probe_y=130      # Probe

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import convert mbpoll tesseract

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
        click "$tab_x" "$tab_y"
        xdotool mousemove --window "$win" 620 720 || fail "xdotool could not move the pointer"
        sleep 1
        if shot_until "$work/front.png" 500x30+355+120 'Exception counts' 4; then front=1; break; fi
    done
    [ -n "$front" ] || { cp "$work/front.png" "$out/front-$theme.png"; fail "the Scan tab does not come to the front"; }

    stage="$theme unit IDs"
    click "$to_x" "$to_y"
    press ctrl+a
    xdotool type --delay 100 12 || fail "xdotool could not type"
    sleep 0.3
    click "$start_x" "$start_y"
    xdotool mousemove --window "$win" 620 720
    shot="$out/scan-units-$theme.png"
    shot_until "$shot" 1240x110+40+160 'Finished' 60 || fail "the scan did not finish"
    found=$(ocr_rows "$shot" 1240x110+40+160)
    grep -Eqi '[1il] ?present' <<<"$found" || fail "the scan does not count one unit present: $found"
    grep -Eqi 'ok.*cold-room-controller.*configured' <<<"$found" ||
        fail "the scan does not list unit 10 with its map: $found"
    press ctrl+alt+2
    split="$out/scan-units-split-$theme.png"
    shot_until "$split" 620x80+40+270 'ok' 40 || fail "the left pane does not show the unit that answered"
    press ctrl+alt+1

    stage="$theme address ranges"
    click "$ranges_x" "$ranges_y"
    click "$probe_x" "$probe_y"
    xdotool mousemove --window "$win" 620 720
    shot="$out/scan-ranges-$theme.png"
    # The table reads row by row once every table of the unit has had its reads.
    rows="" probed=""
    for _ in $(seq 40); do
        import -window "$win" "$shot" || fail "no screenshot"
        rows=$(ocr_rows "$shot" 1240x120+40+285)
        if grep -Eqi 'Holding ?registers.*[0O8].19.*20.*in ?map' <<<"$rows" &&
            [ "$(grep -Eci 'nothing ?answers.*exception ?02' <<<"$rows")" = 3 ]; then
            probed=1
            break
        fi
        sleep 0.5
    done
    [ -n "$probed" ] ||
        fail "the probe does not show holding registers 0-19 in the map and the other three tables refusing with exception 02: $rows"
    echo "$theme: $out/scan-units-$theme.png, $split, $shot"

    e2e_stop
done
echo "ok"
