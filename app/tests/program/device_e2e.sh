#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the
# TCP connection to the built-in simulator (127.0.0.1:5020): a click brings that tab to the front, a
# real Modbus master writes the simulator's setpoint, and a screenshot of the live registers view is
# kept for each theme. (Whether the view shows the written value is checked headless, against the
# same engine and simulator, by LiveDeviceTest.)
#   device_e2e.sh <korvel-app> <output folder for the screenshots>
# The device tab is the first tab of the tab row in a 1280 x 800 window.
set -uo pipefail

app="$1"
out="$2"
tab_x=430 tab_y=58

if [ -z "${KORVEL_E2E_INNER:-}" ]; then
    mkdir -p "$out"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The whole run is bounded; xvfb-run picks a free display.
    KORVEL_E2E_INNER=1 KORVEL_E2E_WORK="$work" timeout -k 5 200 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$app" "$out"
    exit $?
fi

work="$KORVEL_E2E_WORK"
log=""
fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && { echo "--- log" >&2; cat "$log" >&2; }; exit 1; }
for tool in xdotool import compare mbpoll; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

pid=""
trap '[ -n "$pid" ] && { kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null; }' EXIT

for theme in dark light; do
    export HOME="$work/$theme" XDG_CONFIG_HOME="$work/$theme/.config" XDG_DATA_HOME="$work/$theme/.local/share"
    mkdir -p "$HOME"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:1:10 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    for _ in $(seq 300); do
        [ -s "$ready" ] && break
        kill -0 $pid 2>/dev/null || fail "the program ended early: $(cat "$work/stderr")"
        sleep 0.1
    done
    [ "$(cat "$ready" 2>/dev/null)" = "ready" ] || fail "no ready file"
    win=$(xdotool search --sync --onlyvisible --name '^Korvel$' 2>/dev/null | head -n 1)
    [ -n "$win" ] || fail "no window named Korvel"

    # The simulator answers before anything is written.
    read_ok=0
    for _ in $(seq 75); do
        if timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 1 -1 -o 1 -p 5020 127.0.0.1 >/dev/null 2>&1; then
            read_ok=1
            break
        fi
        sleep 0.2
    done
    [ "$read_ok" = 1 ] || fail "the simulator does not answer"

    before="$work/before-$theme.png"
    import -window "$win" "$before" || fail "no screenshot"
    # Through XTEST, press and release in separate frames.
    xdotool mousemove --window "$win" "$tab_x" "$tab_y" || fail "xdotool could not move the pointer"
    sleep 0.3
    xdotool mousedown 1 || fail "xdotool could not press"
    sleep 0.3
    xdotool mouseup 1 || fail "xdotool could not release"
    # Off the tab, so that its tip does not cover the table.
    xdotool mousemove --window "$win" 620 720 || fail "xdotool could not move the pointer"

    # The setpoint (holding register 3, 0-based) becomes 5.5 °C: 55 at ×0.1.
    timeout 10 mbpoll -m tcp -a 10 -t 4 -0 -r 3 -p 5020 127.0.0.1 55 >"$work/mbpoll" 2>&1 ||
        fail "mbpoll could not write the setpoint: $(cat "$work/mbpoll")"
    # Two poll intervals of 1 s, and one more for the picture.
    sleep 3
    shot="$out/device-live-$theme.png"
    import -window "$win" "$shot" || fail "no screenshot"
    changed=$(compare -metric AE "$before" "$shot" null: 2>&1 | cut -d' ' -f1)
    [ "${changed:-0}" -gt 1000 ] 2>/dev/null || fail "the click did not bring the device tab up ($changed pixels changed)"
    echo "$theme: $shot ($changed pixels changed)"

    kill -TERM $pid
    for _ in $(seq 150); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    pid=""
done
echo "ok"
