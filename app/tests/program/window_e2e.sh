#!/usr/bin/env bash
# The program under Xvfb with fresh home folders: first run, smoke mode "live", the cold-room
# simulator answering a real Modbus master, a screenshot, and a clean close that saves settings.
#   window_e2e.sh <korvel-app> <output folder for the screenshot>
set -uo pipefail

app="$1"
out="$2"

if [ "${1:-}" != "--inner" ] && [ -z "${KORVEL_E2E_INNER:-}" ]; then
    mkdir -p "$out"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The whole run is bounded; xvfb-run picks a free display.
    KORVEL_E2E_INNER=1 KORVEL_E2E_WORK="$work" timeout -k 5 120 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$app" "$out"
    exit $?
fi

work="$KORVEL_E2E_WORK"
fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && { echo "--- log" >&2; cat "$log" >&2; }; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
config="$XDG_CONFIG_HOME/korvel-app"
data="$XDG_DATA_HOME/korvel-app"
log="$data/logs/korvel-app.log"
ready="$work/ready"
# A map that cannot be read: its problem must reach the log at Warn, with the file.
mkdir -p "$data/maps"
printf '{' >"$data/maps/broken.json"

KORVEL_APP_SMOKE_MODE=live KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT

for _ in $(seq 300); do
    [ -s "$ready" ] && break
    kill -0 $pid 2>/dev/null || fail "the program ended early: $(cat "$work/stderr")"
    sleep 0.1
done
[ "$(cat "$ready" 2>/dev/null)" = "ready" ] || fail "no ready file"

# First run: two connections, six sample maps, the start-up line.
count=$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$config/connections.json") ||
    fail "connections.json unreadable"
[ "$count" = 2 ] || fail "connections.json holds $count profiles"
maps=$(ls "$data/maps"/*.korvelmap.json 2>/dev/null | wc -l)
[ "$maps" = 6 ] || fail "$maps sample maps"
grep -q "INFO  app: Korvel 0.1.0 starting" "$log" || fail "no start-up line"
grep -q "WARN  store: $data/maps/broken.json: " "$log" || fail "the unreadable map is not in the log"

# A real Modbus master reads the cold-room simulator's holding registers, unit 10.
read_ok=0
for _ in $(seq 50); do
    if timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 4 -1 -o 1 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1; then
        read_ok=1
        break
    fi
    sleep 0.2
done
[ "$read_ok" = 1 ] || fail "mbpoll could not read the simulator: $(cat "$work/mbpoll")"
grep -q "^\[1\]:" "$work/mbpoll" || fail "mbpoll printed no register: $(cat "$work/mbpoll")"

# The window's screenshot: the theme's background and light text pixels.
win=$(xdotool search --sync --onlyvisible --name '^Korvel$' 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window named Korvel"
shot="$out/window.png"
import -window "$win" "$shot" || fail "no screenshot"
base=$(convert "$shot" -fill black +opaque "#1E1F22" -fill white -opaque "#1E1F22" -format "%[fx:round(mean*w*h)]" info:)
text=$(convert "$shot" -colorspace gray -threshold 55% -format "%[fx:round(mean*w*h)]" info:)
echo "background pixels: $base, text pixels: $text, screenshot: $shot"
[ "$base" -gt 100000 ] || fail "the theme background is missing ($base pixels)"
[ "$text" -gt 50 ] || fail "no text drawn ($text pixels)"

# Closing: the exit hook saves the window geometry and logs "exit"; the engine thread is joined.
kill -TERM $pid
rc=0
for _ in $(seq 150); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "the program did not end after the close"
wait $pid || rc=$?
[ "$rc" = 0 ] || fail "exit status $rc"
[ "$(tail -n 1 "$log" | sed -E 's/^.* INFO  app: //')" = "exit" ] || fail "the log does not end with exit"
/usr/bin/python3 - "$config/settings.json" <<'PY' || fail "settings.json has no window geometry"
import json, sys
w = json.load(open(sys.argv[1]))["window"]
assert w["width"] == 1280 and w["height"] == 800 and w["maximized"] is False, w
PY
echo "ok"
