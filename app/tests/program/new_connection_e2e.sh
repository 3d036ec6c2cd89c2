#!/usr/bin/env bash
# The program under Xvfb with the real engine, from a fresh home, driven only by the pointer and the
# keyboard: Ctrl+N, a name, Modbus TCP, the address of a Modbus server this script started (pymodbus on
# a free port of its own), unit 1 with the first sample map, Test connection, then Save and connect. The
# test's line says it connected; the explorer shows the new connection, connections.json holds it, and
# the device tab shows values the server holds. In each theme; the screenshots of each step stay in the
# output folder. The texts are read from the program's text dump.
#   new_connection_e2e.sh <korvel-app> <output folder>
# The regions are those of the 780 x 640 window centred in a 1280 x 800 program window.
set -uo pipefail

app="$1"
out="$2"
title_area="400x40+250+82"        # the window's title bar
name_area="250x24+474+169"        # inside the Name field
body_area="540x300+446+130"       # the section beside the navigation
footer_geometry=480x36+390+674    # the footer's status line
body_geometry=540x60+460+140      # the Network section's endpoint row
explorer_geometry=300x200+40+110  # the explorer's site and connection rows

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 600 "$@"
log=""
server=""
e2e_require xdotool import identify /usr/bin/python3
trap '[ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
      [ -n "$server" ] && { kill -KILL "$server" 2>/dev/null; wait "$server" 2>/dev/null; }' EXIT

for theme in dark light; do
    stage="$theme"
    # A home with nothing in it: the program's first run.
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    e2e_start_modbus_server "$work/server-$theme"
    port="$server_port"

    KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 600
    e2e_resize 1280 800
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"

    press ctrl+n
    e2e_wait_text 'New connection' 30 "$title_area" || fail "no connection window after Ctrl+N"
    # The Name field has the focus: typing goes into it.
    xdotool type --delay 80 "Boiler gateway" || fail "xdotool could not type"
    e2e_wait_text 'Boiler gateway' 30 "$name_area" || fail "the typed name is not in the Name field"
    e2e_shot "$out/new-connection-1-name-$theme.png"

    # Modbus TCP, then its Network section: the server's address and port, each field found by the
    # example it shows while empty or the value it holds.
    e2e_click_text 'Modbus TCP' "$body_area"
    e2e_click_item 'Network'
    e2e_click_item '192.168.50.10'
    xdotool type --delay 80 "127.0.0.1" || fail "xdotool could not type"
    # A click right of its text puts the cursor at the end of the port.
    e2e_click_item '502'
    for _ in 1 2 3; do press BackSpace; done
    xdotool type --delay 80 "$port" || fail "xdotool could not type"
    e2e_wait_match "^127\.0\.0\.1 $port\$" 30 "$body_geometry" || fail "the address is not in the Network section"
    e2e_shot "$out/new-connection-2-network-$theme.png"

    # The test connects and says so.
    e2e_click_item 'Test connection'
    e2e_wait_text 'Connected' 30 "$footer_geometry" || fail "the test's line does not say it connected"
    e2e_shot "$out/new-connection-3-tested-$theme.png"

    e2e_click_item 'Save and connect'
    e2e_wait_text 'Boiler gateway' 30 "$explorer_geometry" || fail "the explorer does not show the new connection"
    conns="$XDG_CONFIG_HOME/korvel-app/connections.json"
    /usr/bin/python3 - "$conns" "$port" <<'PY' || fail "connections.json does not hold the new connection: $(cat "$conns")"
import json, sys
saved = json.load(open(sys.argv[1]))
mine = [c for c in saved if c["name"] == "Boiler gateway"]
assert len(mine) == 1, saved
c = mine[0]
assert c["transport"]["type"] == "tcp" and c["transport"]["host"] == "127.0.0.1", c
assert c["transport"]["port"] == int(sys.argv[2]), c
assert [d["unit"] for d in c["devices"]] == [1], c
assert c["devices"][0]["map_file"] == "cold-room-controller.korvelmap.json", c
PY
    # The server's holding registers hold 100 + address: the temperatures (x0.1) read 10.0 to 10.4.
    e2e_wait_text 'temp_room int16 ×0.1 0064 100 10.0 °C' 30 || fail "the device tab shows no value the server holds"
    e2e_text_present 'setpoint int16 ×0.1 0067 103 10.3 °C' || fail "the device tab does not show the server's setpoint"
    shot="$out/new-connection-4-connected-$theme.png"
    e2e_shot "$shot"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    echo "$theme: $out/new-connection-*-$theme.png"

    e2e_stop
    e2e_stop_modbus_server
done
echo "ok"
