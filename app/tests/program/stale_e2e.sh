#!/usr/bin/env bash
# The program under Xvfb with the real engine polling a Modbus TCP server (pymodbus on a free port of
# its own, never 5020), in each theme: while the server answers, the status bar shows the unit's
# response time; once the server is killed, the device view says the link failed, the explorer shows
# the failure's word and the status bar says the unit is offline, with no response time left anywhere
# in it. The texts are read from the program's text dump; the screenshots stay in the output folder.
#   stale_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window.
set -uo pipefail

app="$1"
out="$2"
tabs="940x34+340+41"              # the tab row, right of the explorer
banner_geometry=940x140+340+76    # the device view's header and banners
explorer_geometry=300x120+40+110  # the explorer's site and connection rows
status_geometry=1280x26+0+774     # the status bar

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 600 "$@"
log=""
server=""
e2e_require xdotool import /usr/bin/python3
trap '[ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
      [ -n "$server" ] && { kill -KILL "$server" 2>/dev/null; wait "$server" 2>/dev/null; }' EXIT

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    maps="$XDG_DATA_HOME/korvel-app/maps"
    mkdir -p "$XDG_CONFIG_HOME/korvel-app" "$maps"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    e2e_start_modbus_server "$work/server-$theme"
    port="$server_port"

    # Three plain holding registers, and one connection polling them every second.
    cat >"$maps/probe.korvelmap.json" <<MAP
{"schema": 1, "title": "Probe", "category": "Test", "address_base": 0, "registers": [
 {"address": 0, "name": "level", "label": "Level", "type": "uint16"},
 {"address": 1, "name": "flow", "label": "Flow", "type": "uint16"},
 {"address": 2, "name": "speed", "label": "Speed", "type": "uint16"}]}
MAP
    cat >"$XDG_CONFIG_HOME/korvel-app/connections.json" <<CONN
[{"id": "probe", "name": "Probe line", "site": "Lab", "color": "#1E9AA6",
  "transport": {"type": "tcp", "host": "127.0.0.1", "port": $port},
  "timeout_ms": 300, "interval_ms": 1000, "live_plant": false, "read_only": false, "readback": true,
  "allow_broadcast": false, "max_per_read": 64, "retries": 0, "notation": "protocol",
  "devices": [{"unit": 1, "name": "Probe unit", "map_file": "probe.korvelmap.json", "enabled": true}]}]
CONN

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:0:1 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_click_text 'unit 1 · Probe unit' "$tabs"
    # Off the tab, so that its tip covers nothing: a press in the table's empty part, since a bare
    # pointer move made with xdotool does not reach the window under Xvfb.
    click 620 720

    # Live: the status bar names the unit and its response time.
    e2e_wait_match '(^| )[0-9]+ ms( |$)' 30 "$status_geometry" ||
        fail "the status bar shows no response time while the server answers"
    live="$out/stale-live-$theme.png"
    e2e_shot "$live"

    # The server goes away.
    e2e_stop_modbus_server
    e2e_wait_match "refused.*127\.0\.0\.1:$port" 30 "$banner_geometry" ||
        fail "the device view does not say that the connection was refused"
    e2e_wait_text 'offline' 30 "$status_geometry" || fail "the status bar does not say the unit is offline"
    e2e_match_absent '(^| )[0-9]+ ms( |$)' "$status_geometry" || fail "the status bar still shows a response time"
    stale="$out/stale-failed-$theme.png"
    e2e_shot "$stale"
    # The engine keeps retrying, so the link passes through "connecting" between its failures.
    e2e_wait_text 'refused' 30 "$explorer_geometry" || fail "the explorer does not show the failure's word"
    # In the theme's danger colour.
    if [ "$theme" = dark ]; then danger="#E5675F 255"; else danger="#C9372C 255"; fi
    colour=$(e2e_text_color 'refused' "$explorer_geometry")
    [ "$colour" = "$danger" ] || fail "the explorer's failure word is drawn in $colour, not $danger"
    echo "$theme: $live, $stale"

    e2e_stop
done
echo "ok"
