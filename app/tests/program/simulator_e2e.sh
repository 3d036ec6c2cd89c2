#!/usr/bin/env bash
# The program under Xvfb with the real engine from a fresh home, driven only by the pointer and the
# keyboard: the first run's Simulator is connected from the explorer and its tab opened. The header says
# it runs and names its pseudo-terminal and TCP address; a value typed into the register grid is what a
# real Modbus master (mbpoll) reads; a ramp makes the value move between reads. The Faults tab: silence
# 1 in 2 makes every second request time out, exception 03 refuses an out-of-range write, and a bad CRC
# on every reply makes an RTU master on the pseudo-terminal discard them; the Requests tab lists each.
# Stop frees the TCP port at once and Start binds it again; the tab then shares the window with a
# second pane. In each theme; the screenshots stay in the output folder, and the texts are read from the
# program's text dump. The first run's simulator serves 127.0.0.1:5020.
#   simulator_e2e.sh <korvel-app> <output folder>
# The regions are those of a 1280 x 800 window.
set -uo pipefail

app="$1"
out="$2"
explorer="300x640+40+100"          # the explorer's rows
header_geometry=940x24+340+82      # the chip, the status line, the sub-tabs and Start / Stop
grid="940x600+340+150"             # the register grid, its column heads on top
switch_x=380 field_x=1075          # a fault row's switch and its (last) number field
faults_geometry=940x600+340+112    # the Faults tab's rows
requests_geometry=930x300+345+112  # the newest rows of the Requests list

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 1500 "$@"
log=""
e2e_require xdotool import identify mbpoll compare

# The point in the register grid under the column head <head> and on the row of register <name>.
grid_cell() {
    local head row
    head=$(e2e_texts centre --in "$grid" --regex -- "^address name .*\\b($1)\\b") ||
        fail "no column $1 in the register grid"
    row=$(e2e_texts centre --in "$grid" -- "$2") || fail "no register $2 in the register grid"
    echo "${head% *} ${row#* }"
}
# The height of the row of the Faults tab titled <title>.
fault_row() {
    local at
    at=$(e2e_texts centre --in "$faults_geometry" -- "$1") || fail "no fault row $1"
    echo "${at#* }"
}
# Brings the Faults tab up.
show_faults() {
    e2e_click_text 'Faults' "$header_geometry"
    e2e_wait_text 'Silence' 30 "$faults_geometry" || fail "the Faults tab does not show"
}
# Flips the switch of the fault row titled <title>.
switch_fault() { click "$switch_x" "$(fault_row "$1")"; }
# Brings the Requests tab up and waits for a request whose line shows <text>; a screenshot to <png>.
expect_request() {
    e2e_click_text 'Requests' "$header_geometry"
    e2e_wait_text "$1" 30 "$requests_geometry" || fail "the Requests list shows no request with \"$1\""
    e2e_shot "$2"
}

# Types <text> into the number field at <x> <y> in place of what it holds, and leaves it with Enter.
set_field() {
    click "$1" "$2"
    press End
    for _ in $(seq 8); do press BackSpace; done
    xdotool type --delay 80 "$3" || fail "xdotool could not type"
    press Return
}
# Waits until the header counts <n> faults on: the frame has taken the switches clicked before.
wait_faults_on() {
    e2e_wait_text "Faults $1" 30 "$header_geometry" || fail "the header does not count $1 faults on"
}

# One read of the setpoint over RTU on the simulator's pseudo-terminal; what mbpoll printed is left
# in $work/rtu.
read_rtu() {
    timeout 10 mbpoll -m rtu -a 10 -b 57600 -P none -d 8 -s 1 -t 4 -r 4 -c 1 -1 -o 2 "$pty" >"$work/rtu" 2>&1
}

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
    e2e_resize 1280 800
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"

    # Connected from the explorer, then its simulator tab.
    e2e_click_text 'Simulator' "$explorer"
    e2e_click_text 'Simulator serving' "$explorer"
    e2e_wait_match 'Running .*RTU /dev/pts/[0-9]+ .*TCP 127\.0\.0\.1:5020' 30 "$header_geometry" ||
        fail "the header does not say the simulator runs on its pty and TCP address"
    e2e_shot "$out/simulator-1-running-$theme.png"

    # A value typed into the grid: the setpoint (int16, x0.1) at 4.5 reads 45.
    # shellcheck disable=SC2046
    click $(grid_cell value setpoint)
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
    e2e_wait_text 'setpoint int16 4.5 °C 002D' 30 "$grid" || fail "the grid does not show the typed setpoint"
    e2e_shot "$out/simulator-2-value-$theme.png"

    # A ramp of 60 °C a minute: a raw count of 10 a second.
    # The choice is the list's, which opens below the cell: another row's generator cell reads "ramp" too.
    cell=$(grid_cell generator setpoint)
    # shellcheck disable=SC2086
    click $cell
    e2e_click_item 'ramp' "200x150+$((${cell% *} - 60))+$((${cell#* } + 10))"
    e2e_wait_match 'setpoint int16 .* ramp ' 30 "$grid" || fail "the setpoint's generator is not the ramp"
    # shellcheck disable=SC2046
    click $(grid_cell params setpoint)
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
    e2e_shot "$out/simulator-3-ramp-$theme.png"

    # Faults. Silence 1 in 2: of six reads in a row, every second one gets no reply.
    show_faults
    switch_fault Silence
    set_field "$field_x" "$(fault_row Silence)" 2
    e2e_wait_text 'Silence 1 in 2 requests' 30 "$faults_geometry" || fail "the silence is not 1 in 2"
    ok=0 silent=0
    for _ in 1 2 3 4 5 6; do
        if timeout 10 mbpoll -m tcp -a 10 -t 4 -r 4 -c 1 -1 -o 2 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1; then
            ok=$((ok + 1))
        else
            grep -qi 'timed out\|timeout' "$work/mbpoll" || fail "not a time-out: $(cat "$work/mbpoll")"
            silent=$((silent + 1))
        fi
    done
    e2e_shot "$out/simulator-4-silence-$theme.png"
    [ "$ok" = 3 ] && [ "$silent" = 3 ] || fail "silence 1 in 2 gave $ok replies and $silent time-outs in 6 reads"
    expect_request 'silence' "$out/simulator-5-requests-silence-$theme.png"

    # Exception 03 on an out-of-range write: 100.0 °C where the setpoint allows -50 to 50.
    # The exception goes on first: the settings that turn the silence off carry it, so two reads in a row
    # answered show it is in force.
    show_faults
    switch_fault 'Exception 03'
    wait_faults_on 2
    switch_fault Silence
    wait_faults_on 1
    answered=0
    for _ in $(seq 20); do
        if [ -n "$(read_setpoint)" ]; then answered=$((answered + 1)); else answered=0; fi
        [ "$answered" = 2 ] && break
    done
    [ "$answered" = 2 ] || fail "the simulator still leaves requests unanswered with the silence off"
    timeout 10 mbpoll -m tcp -a 10 -t 4 -r 4 -1 -o 2 -p 5020 127.0.0.1 1000 >"$work/mbpoll" 2>&1 &&
        fail "an out-of-range write was accepted: $(cat "$work/mbpoll")"
    grep -qi 'illegal data value' "$work/mbpoll" || fail "no exception 03: $(cat "$work/mbpoll")"
    expect_request 'exception 03' "$out/simulator-6-requests-exception-$theme.png"

    # A bad CRC on every reply: an RTU master on the pseudo-terminal reads, then discards every reply.
    pty=""
    for fd in /proc/"$pid"/fd/*; do
        target=$(readlink "$fd" 2>/dev/null) || continue
        case "$target" in /dev/pts/*) [ "$target" != "$(readlink /proc/self/fd/0)" ] && pty="$target" ;; esac
    done
    [ -n "$pty" ] || fail "the program holds no pseudo-terminal"
    read_rtu || fail "mbpoll could not read over RTU on $pty: $(cat "$work/rtu")"
    show_faults
    switch_fault 'Exception 03'
    switch_fault 'Bad CRC'
    set_field "$field_x" "$(fault_row 'Bad CRC')" 100
    e2e_wait_text 'Bad CRC on 100% of replies' 30 "$faults_geometry" || fail "the Faults tab does not show bad CRC on 100 %"
    e2e_shot "$out/simulator-7-faults-$theme.png"
    read_rtu && fail "a reply with a bad CRC was taken: $(cat "$work/rtu")"
    grep -qi 'crc' "$work/rtu" || fail "no CRC error over RTU: $(cat "$work/rtu")"
    expect_request 'bad CRC' "$out/simulator-8-requests-crc-$theme.png"
    show_faults
    switch_fault 'Bad CRC'
    wait_faults_on 0
    # The frame sent the switch; the engine takes it in its own time.
    for _ in $(seq 20); do read_rtu && break; done ||
        fail "mbpoll could not read over RTU once the fault was off: $(cat "$work/rtu")"
    e2e_click_text 'Registers' "$header_geometry"

    # Stop frees the port at once; Start binds it again.
    e2e_click_item 'Stop'
    e2e_wait_text 'Stopped' 30 "$header_geometry" || fail "the header does not say the simulator stopped"
    e2e_shot "$out/simulator-9-stopped-$theme.png"
    timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 1 -1 -o 1 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1 &&
        fail "the stopped simulator still answers"
    e2e_click_item 'Start'
    e2e_wait_text 'Running' 30 "$header_geometry" || fail "the header does not say the simulator runs again"
    e2e_shot "$out/simulator-10-restarted-$theme.png"
    e2e_wait_simulator 1 40

    # Beside a second pane the values stay in sight.
    xdotool mousemove --window "$win" 20 790 || fail "xdotool could not move the pointer"
    press ctrl+alt+2
    e2e_wait_match 'name value' 30 470x40+340+172 || fail "no value column in the split pane"
    settled_shot "$out/simulator-11-split-$theme.png"
    echo "$theme: $out/simulator-*-$theme.png"
    e2e_stop
done
echo "ok"
