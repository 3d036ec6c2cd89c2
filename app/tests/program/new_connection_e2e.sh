#!/usr/bin/env bash
# The program under Xvfb with the real engine, from a fresh home, driven only by the pointer and the
# keyboard: Ctrl+N, a name, Modbus TCP, the address of a Modbus server this script started (pymodbus on
# a free port of its own), unit 1 with the first sample map, Test connection, then Save and connect. The
# test's line says it connected; the explorer shows the new connection, connections.json holds it, and
# the device tab shows values the server holds. In each theme; the screenshots of each step stay in the
# output folder. The texts are read off them with tesseract.
#   new_connection_e2e.sh <korvel-app> <output folder>
# The points and regions are those of the 780 x 640 window centred in a 1280 x 800 program window.
set -uo pipefail

app="$1"
out="$2"
title_area="400x40+250+82"        # the window's title bar
name_area="250x24+474+169"        # inside the Name field
host_field_x=660 field_y=181      # the Network section's Host and Port fields
port_field_end_x=995
network_nav_x=313 network_nav_y=190
tcp_chip_x=618 tcp_chip_y=331
test_button_x=329 footer_y=692
save_connect_x=959
footer_geometry=480x36+390+674    # the footer's status line
body_geometry=540x60+460+140      # the Network section's endpoint row
explorer_geometry=300x200+40+110  # the explorer's site and connection rows
value_geometry=140x230+1080+280   # the device view's value column

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 600 "$@"
log=""
server=""
e2e_require xdotool import convert compare identify tesseract /usr/bin/python3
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
    xdotool windowsize --sync "$win" 1280 800 || fail "the window was not resized"
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"

    press ctrl+n
    shot="$out/new-connection-1-name-$theme.png"
    shot_until "$shot" "$title_area" 'New connection' 40 || fail "no connection window after Ctrl+N"
    # The Name field has the focus: typing goes into it.
    xdotool type --delay 80 "Boiler gateway" || fail "xdotool could not type"
    shot_until "$shot" "$name_area" 'Boiler ?gateway' 40 || fail "the typed name is not in the Name field"

    # Modbus TCP, then its Network section: the server's address and port.
    click "$tcp_chip_x" "$tcp_chip_y"
    click "$network_nav_x" "$network_nav_y"
    click "$host_field_x" "$field_y"
    xdotool type --delay 80 "127.0.0.1" || fail "xdotool could not type"
    click "$port_field_end_x" "$field_y"
    for _ in 1 2 3; do press BackSpace; done
    xdotool type --delay 80 "$port" || fail "xdotool could not type"
    shot="$out/new-connection-2-network-$theme.png"
    # The exact address and port are checked in connections.json below.
    shot_until "$shot" "$body_geometry" "127\." 40 || fail "the host is not in the Network section"

    # The test connects and says so.
    click "$test_button_x" "$footer_y"
    shot="$out/new-connection-3-tested-$theme.png"
    shot_until "$shot" "$footer_geometry" "Connected" 40 || fail "the test's line does not say it connected"

    click "$save_connect_x" "$footer_y"
    shot="$out/new-connection-4-connected-$theme.png"
    shot_until "$shot" "$explorer_geometry" "Boiler ?gateway" 40 || fail "the explorer does not show the new connection"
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
    # The server's holding registers hold 100 + address: the temperatures (x0.1) read 10.1 to 10.4.
    # The tab polls every second, so its screen never settles: the shot is the one the values were read in.
    shot_until "$shot" "$value_geometry" '10\.[1-4]' 40 || fail "the device tab shows no value the server holds"
    [ "$(identify -format '%wx%h' "$shot")" = 1280x800 ] || fail "the screenshot is not 1280x800"
    echo "$theme: $out/new-connection-*-$theme.png"

    e2e_stop
    e2e_stop_modbus_server
done
echo "ok"
