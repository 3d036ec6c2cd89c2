#!/usr/bin/env bash
# The program under Xvfb with fresh home folders: first run, smoke mode "live", the cold-room
# simulator answering a real Modbus master, a screenshot, and a clean close that saves settings.
#   window_e2e.sh <korvel-app> <output folder for the screenshot>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 120 "$@"
log=""
e2e_require xdotool import convert mbpoll

e2e_home "$work/home"
config="$XDG_CONFIG_HOME/korvel-app"
data="$XDG_DATA_HOME/korvel-app"
log="$data/logs/korvel-app.log"
ready="$work/ready"
# A map that cannot be read: its problem must reach the log at Warn, with the file.
mkdir -p "$data/maps"
printf '{' >"$data/maps/broken.json"

KORVEL_APP_SMOKE_MODE=live KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
pid=$!
e2e_wait_ready "$ready" "$work/stderr" 300

# First run: two connections, six sample maps, the start-up line.
count=$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$config/connections.json") ||
    fail "connections.json unreadable"
[ "$count" = 2 ] || fail "connections.json holds $count profiles"
maps=$(ls "$data/maps"/*.korvelmap.json 2>/dev/null | wc -l)
[ "$maps" = 6 ] || fail "$maps sample maps"
grep -q "INFO  app: Korvel 0.1.0 starting" "$log" || fail "no start-up line"
grep -q "WARN  store: $data/maps/broken.json: " "$log" || fail "the unreadable map is not in the log"

# A real Modbus master reads the cold-room simulator's holding registers, unit 10.
e2e_wait_simulator 4 50
grep -q "^\[1\]:" "$work/mbpoll" || fail "mbpoll printed no register: $(cat "$work/mbpoll")"

# The window's screenshot: the theme's background and light text pixels.
shot="$out/window.png"
import -window "$win" "$shot" || fail "no screenshot"
base=$(convert "$shot" -fill black +opaque "#1E1F22" -fill white -opaque "#1E1F22" -format "%[fx:round(mean*w*h)]" info:)
text=$(convert "$shot" -colorspace gray -threshold 55% -format "%[fx:round(mean*w*h)]" info:)
echo "background pixels: $base, text pixels: $text, screenshot: $shot"
[ "$base" -gt 100000 ] || fail "the theme background is missing ($base pixels)"
[ "$text" -gt 50 ] || fail "no text drawn ($text pixels)"

# Closing: the exit hook saves the window geometry and logs "exit"; the engine thread is joined.
e2e_stop
[ "$(tail -n 1 "$log" | sed -E 's/^.* INFO  app: //')" = "exit" ] || fail "the log does not end with exit"
/usr/bin/python3 - "$config/settings.json" <<'PY' || fail "settings.json has no window geometry"
import json, sys
w = json.load(open(sys.argv[1]))["window"]
assert w["width"] == 1280 and w["height"] == 800 and w["maximized"] is False, w
PY
echo "ok"
