#!/usr/bin/env bash
# The program under Xvfb with the real engine on a serial bus, in each theme: socat makes a pseudo-terminal
# pair, pymodbus answers as unit 1 on one end, and the program's RTU connection on the other end polls
# units 1 and 2. Unit 2 is silent. The Bus tab must show unit 1 answering and unit 2 backing off with the
# time of its next try. The texts are read from the program's text dump; screenshots at 1280 x 800 and in
# the left of two panes are kept.
#   bus_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window with the explorer docked.
set -uo pipefail

app="$1"
out="$2"
notice="930x36+345+140"        # the notice of the silent unit under the figures
table="930x60+340+338"         # the table's rows
split_notice="460x60+345+225"  # the notice in the left pane, wrapped

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
server=""
line=""
e2e_require xdotool import socat /usr/bin/python3
trap '[ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
      [ -n "$server" ] && { kill -KILL "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
      [ -n "$line" ] && { kill -KILL "$line" 2>/dev/null; wait "$line" 2>/dev/null; }' EXIT

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    maps="$XDG_DATA_HOME/korvel-app/maps"
    mkdir -p "$XDG_CONFIG_HOME/korvel-app" "$maps"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    # The line: two pseudo-terminals joined by socat, named by links in the work folder.
    rm -f "$work/bus" "$work/peer"
    socat pty,raw,echo=0,link="$work/bus" pty,raw,echo=0,link="$work/peer" 2>"$work/socat-$theme" &
    line=$!
    for _ in $(seq 50); do [ -e "$work/bus" ] && [ -e "$work/peer" ] && break; sleep 0.1; done
    [ -e "$work/bus" ] || fail "socat made no pseudo-terminal pair: $(cat "$work/socat-$theme")"
    /usr/bin/python3 "$here/../../../korvel-engine/tests/peers/modbus_server.py" rtu "$work/peer" 19200 1 \
        >"$work/server-$theme" 2>&1 &
    server=$!

    cat >"$maps/probe.korvelmap.json" <<MAP
{"schema": 1, "title": "Probe", "category": "Test", "address_base": 0, "registers": [
 {"address": 0, "name": "level", "label": "Level", "type": "uint16"},
 {"address": 1, "name": "flow", "label": "Flow", "type": "uint16"}]}
MAP
    cat >"$XDG_CONFIG_HOME/korvel-app/connections.json" <<CONN
[{"id": "line", "name": "Boiler line", "site": "Lab", "color": "#1E9AA6",
  "transport": {"type": "rtu", "path": "$work/bus", "line": {"baud": 19200, "data_bits": 8, "parity": "none",
                "stop_bits": 1}, "echo": false},
  "timeout_ms": 300, "interval_ms": 1000, "live_plant": false, "read_only": false, "readback": true,
  "allow_broadcast": false, "max_per_read": 64, "retries": 0, "notation": "protocol",
  "devices": [{"unit": 1, "name": "Pump", "map_file": "probe.korvelmap.json", "enabled": true},
              {"unit": 2, "name": "Silent", "map_file": "probe.korvelmap.json", "enabled": true}]}]
CONN

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=bus:0 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    # The pointer in the table's empty part, away from any tip.
    click 640 500

    # The silent unit's notice says how long it backs off and when it is tried next; the unit that
    # answers has its mean and p95 response times in the table, the silent one has none.
    e2e_texts wait --in "$notice" --joined --regex -- \
        'Silent does not answer\..*backing off [0-9]+ s, next try in [0-9]+ s\.' ||
        fail "the notice does not say that unit 2 backs off and when it is tried next"
    # Its mean and p95 response times.
    e2e_wait_match 'Pump [^ ]+ 1000 ms 1 [0-9]+\.[0-9] [0-9]+\.[0-9] ' 30 "$table" ||
        fail "unit 1 has no response time"
    e2e_text_present 'Silent' "$table" || fail "unit 2 is not listed"
    e2e_match_absent 'Silent.*[0-9]\.[0-9]' "$table" || fail "unit 2 has response times"

    # The last full cycle fills the timeline's width: the pointer resting on its bars in the bus lane
    # describes an exchange.
    e2e_click_text 'Last cycle'
    read -r _ lane_y _ lane_h < <(e2e_text_rect 'all units') || fail "no bus lane in the timeline"
    lane_y=$((lane_y + lane_h / 2))
    tip=""
    for x in $(seq 530 20 1250); do
        xdotool mousemove --window "$win" "$x" "$lane_y" || fail "xdotool could not move the pointer"
        sleep 0.1
        if e2e_texts check --regex -- 'unit [12] · [a-z]' 2>/dev/null; then tip="$x"; break; fi
    done
    [ -n "$tip" ] || fail "no bar of the timeline shows its tip (bus lane at y $lane_y)"
    e2e_shot "$out/bus-tip-$theme.png"
    e2e_click_text '2 s'
    xdotool mousemove --window "$win" 640 500
    shot="$out/bus-$theme.png"
    e2e_shot "$shot"

    # In the left of two panes the notice wraps and stays in sight.
    press ctrl+alt+2
    e2e_texts wait --in "$split_notice" --joined --regex -- 'next try in [0-9]+ s' ||
        fail "the left pane does not show the notice"
    split="$out/bus-split-$theme.png"
    e2e_shot "$split"
    press ctrl+alt+1
    echo "$theme: $shot, $split"

    e2e_stop
    kill -TERM "$server"; wait "$server" 2>/dev/null; server=""
    kill -TERM "$line"; wait "$line" 2>/dev/null; line=""
done
echo "ok"
