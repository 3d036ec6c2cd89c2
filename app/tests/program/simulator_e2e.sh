#!/usr/bin/env bash
# The program under Xvfb with the real engine from a fresh home, driven only by the pointer and the
# keyboard: the first run's Simulator is connected from the explorer and its tab opened. The header says
# it runs and names its pseudo-terminal and TCP address; a value typed into the register grid is what a
# real Modbus master (mbpoll) reads; a ramp makes the value move between reads; Stop frees the TCP port
# at once and Start binds it again. In each theme; the screenshots stay in the output folder, and the
# texts are read off them with tesseract. The first run's simulator serves 127.0.0.1:5020.
#   simulator_e2e.sh <korvel-app> <output folder>
# The points and regions are those of a 1280 x 800 window.
set -uo pipefail

app="$1"
out="$2"
sim_row_x=128 sim_row_y=175      # the explorer's Simulator connection
tab_row_x=143 tab_row_y=199      # its Simulator entry, once expanded
button_x=1240 button_y=94        # Start / Stop at the header's right end
value_x=670 params_x=1190 row_y=259  # the setpoint's row (address 3): its value and params cells
generator_x=1060
ramp_x=1057 ramp_y=320           # "ramp" in the generator list under the setpoint's cell
header_geometry=600x24+345+82    # the chip and the status line

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 600 "$@"
log=""
e2e_require xdotool import convert identify tesseract mbpoll

# Holding register <1-based number> of unit 10 as mbpoll reads it, or nothing when it cannot.
read_setpoint() {
    timeout 5 mbpoll -m tcp -a 10 -t 4 -r 4 -c 1 -1 -o 1 -p 5020 127.0.0.1 2>/dev/null |
        sed -n 's/^\[4\]:[[:space:]]*\([0-9-]*\).*/\1/p'
}

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"
    KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 600
    xdotool windowsize --sync "$win" 1280 800 || fail "the window was not resized"
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"

    # Connected from the explorer, then its simulator tab.
    click "$sim_row_x" "$sim_row_y"
    sleep 1
    click "$tab_row_x" "$tab_row_y"
    shot="$out/simulator-1-running-$theme.png"
    shot_until "$shot" "$header_geometry" 'Running.*pts.*:5020' 40 ||
        fail "the header does not say the simulator runs on its pty and TCP address"

    # A value typed into the grid: the setpoint (int16, x0.1) at 4.5 reads 45.
    click "$value_x" "$row_y"
    for _ in 1 2 3 4 5 6; do press BackSpace; done
    xdotool type --delay 80 "4.5" || fail "xdotool could not type"
    press Return
    got=""
    for _ in $(seq 40); do
        got=$(read_setpoint)
        [ "$got" = 45 ] && break
        sleep 0.25
    done
    [ "$got" = 45 ] || fail "mbpoll reads $got for the setpoint set to 4.5"
    import -window "$win" "$out/simulator-2-value-$theme.png" || fail "no screenshot"

    # A ramp of 60 °C a minute: a raw count of 10 a second.
    click "$generator_x" "$row_y"
    click "$ramp_x" "$ramp_y"
    sleep 1
    click "$params_x" "$row_y"
    for _ in $(seq 16); do press BackSpace; done
    xdotool type --delay 80 "+60" || fail "xdotool could not type"
    press Return
    first=$(read_setpoint)
    moved=""
    for _ in $(seq 40); do
        sleep 0.5
        now=$(read_setpoint)
        if [ -n "$first" ] && [ -n "$now" ] && [ "$now" != "$first" ]; then moved=1; break; fi
    done
    [ -n "$moved" ] || fail "the ramped setpoint did not move between reads ($first)"
    import -window "$win" "$out/simulator-3-ramp-$theme.png" || fail "no screenshot"

    # Stop frees the port at once; Start binds it again.
    click "$button_x" "$button_y"
    shot="$out/simulator-4-stopped-$theme.png"
    shot_until "$shot" "$header_geometry" 'Stopped' 40 || fail "the header does not say the simulator stopped"
    timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 1 -1 -o 1 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1 &&
        fail "the stopped simulator still answers"
    click "$button_x" "$button_y"
    shot="$out/simulator-5-restarted-$theme.png"
    shot_until "$shot" "$header_geometry" 'Running' 40 || fail "the header does not say the simulator runs again"
    e2e_wait_simulator 1 40
    echo "$theme: $out/simulator-*-$theme.png"
    e2e_stop
done
echo "ok"
