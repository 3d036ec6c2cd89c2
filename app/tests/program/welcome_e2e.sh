#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration: the welcome page shows, a click on "Start the
# simulator" connects the simulator and opens its tab, and a real Modbus master reads it at
# 127.0.0.1:5020.
#   welcome_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are the welcome page's layout in a 1280 x 800 window (WelcomePage.WholeWindowTestPoints
# checks them against the layout functions).
set -uo pipefail

app="$1"
out="$2"
row_x=608 row_y=412 logo_x=450 logo_y=264

if [ -z "${KORVEL_E2E_INNER:-}" ]; then
    mkdir -p "$out"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The whole run is bounded; xvfb-run picks a free display.
    KORVEL_E2E_INNER=1 KORVEL_E2E_WORK="$work" timeout -k 5 150 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$app" "$out"
    exit $?
fi

work="$KORVEL_E2E_WORK"
log=""
fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && { echo "--- log" >&2; cat "$log" >&2; }; exit 1; }
for tool in xdotool import convert mbpoll; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
ready="$work/ready"

KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT

for _ in $(seq 300); do
    [ -s "$ready" ] && break
    kill -0 $pid 2>/dev/null || fail "the program ended early: $(cat "$work/stderr")"
    sleep 0.1
done
[ "$(cat "$ready" 2>/dev/null)" = "ready" ] || fail "no ready file"

win=$(xdotool search --sync --onlyvisible --name '^Korvel$' 2>/dev/null | head -n 1)
[ -n "$win" ] || fail "no window named Korvel"

# The colour of one pixel of a screenshot, as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }

# Nothing serves yet: the welcome page shows its logo where the layout puts it.
before="$out/welcome-before.png"
import -window "$win" "$before" || fail "no screenshot"
background=$(pixel "$before" 5 $((row_y + 200)))
logo=$(pixel "$before" "$logo_x" "$logo_y")
[ "$logo" != "$background" ] || fail "no logo at $logo_x,$logo_y ($logo)"

# Nothing answers at the simulator's port before the click.
timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 1 -1 -o 1 -p 5020 127.0.0.1 >/dev/null 2>&1 &&
    fail "something serves 127.0.0.1:5020 before the click"

xdotool mousemove --window "$win" "$row_x" "$row_y" || fail "xdotool could not move the pointer"
sleep 0.3
# Through XTEST (a click sent to the window is a synthetic event the toolkit ignores); the press and
# the release in separate frames.
xdotool mousedown 1 || fail "xdotool could not press"
sleep 0.3
xdotool mouseup 1 || fail "xdotool could not release"

# A real Modbus master reads the simulator's holding registers, unit 10.
read_ok=0
for _ in $(seq 75); do
    if timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 4 -1 -o 1 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1; then
        read_ok=1
        break
    fi
    sleep 0.2
done
[ "$read_ok" = 1 ] || fail "mbpoll could not read the simulator: $(cat "$work/mbpoll")"
grep -q "^\[1\]:" "$work/mbpoll" || fail "mbpoll printed no register: $(cat "$work/mbpoll")"

# The simulator's tab replaced the start page: the logo is gone and a tab row lies over the pane's top.
after="$out/welcome-after.png"
opened=0
for _ in $(seq 50); do
    import -window "$win" "$after" || fail "no screenshot"
    # The tab row across the editor's top, where the welcome page leaves the background.
    changed=$(convert "$before" "$after" -crop 800x34+400+41 +repage -compose difference -composite \
        -colorspace gray -threshold 5% -format "%[fx:round(mean*w*h)]" info:)
    if [ "${changed:-0}" -gt 50 ] && [ "$(pixel "$after" "$logo_x" "$logo_y")" != "$logo" ]; then
        opened=1
        break
    fi
    sleep 0.2
done
[ "$opened" = 1 ] || fail "no tab opened (see $after)"
[ "$(pixel "$after" "$logo_x" "$logo_y")" != "$logo" ] || fail "the welcome page still shows (see $after)"

kill -TERM $pid
for _ in $(seq 150); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "the program did not end after the close"
rc=0
wait $pid || rc=$?
[ "$rc" = 0 ] || fail "exit status $rc"
echo "ok"
