#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020) opened on Block write, in each theme: the
# controller clock's five registers (holding 15 to 19 of unit 10) go out as one FC16 block, and a real
# Modbus master (mbpoll) reads them back from the simulator. In the dark run the values are typed into
# the block's fields; in the light run "Use this computer's time" fills them. A value that is not a
# number first marks the block and sends nothing. The texts are read from the program's text dump; the
# screenshots stay in the output folder.
#   block_write_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window. Once the device tab is up the explorer is put away
# (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tabs="940x34+340+41"               # the tab row, right of the explorer
field_x=658                        # the value fields of the block's rows
card_geometry=760x240+56+160       # the block's card
view_geometry=800x520+40+120       # the card, the footer and what follows it
registers=(clock_day clock_month clock_year clock_hour clock_minute)

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 330 "$@"
log=""
e2e_require xdotool import mbpoll

# Holding registers 15..19 of unit 10 as mbpoll reads them, one value a line, or nothing.
clock_words() {
    timeout 10 mbpoll -m tcp -a 10 -t 4 -0 -r 15 -c 5 -1 -p 5020 127.0.0.1 2>/dev/null |
        sed -n 's/^\[1[5-9]\]:[[:space:]]*\([0-9]*\).*/\1/p'
}

# Types <text> into the value field of block row <row> (0-based) in place of what it holds.
set_value() {
    local at
    at=$(e2e_texts centre --in "$card_geometry" -- "${registers[$1]}") || fail "no row ${registers[$1]}"
    click "$field_x" "${at#* }"
    press End
    for _ in 1 2 3 4 5 6; do press BackSpace; done
    xdotool type --delay 100 -- "$2" || fail "xdotool could not type"
    e2e_wait_text "${registers[$1]} $2" 30 "$card_geometry" || fail "the typed value is not in the block's row"
}

# Waits until mbpoll reads the clock "<day> <month> <year> <hour> <minute>" at holding 15..19; the minute
# may have moved on by one since it was written.
expect_clock() {
    local want="$1" got=""
    for _ in $(seq 50); do
        got=$(clock_words | tr '\n' ' ' | sed 's/ $//')
        if [ "${got% *}" = "${want% *}" ] && [ $(((${got##* } - ${want##* } + 60) % 60)) -le 1 ]; then return 0; fi
        sleep 0.2
    done
    fail "mbpoll reads \"$got\" at holding 15..19, not \"$want\""
}

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:1:10 KORVEL_APP_DEVICE_VIEW=block KORVEL_APP_THEME="$theme" \
        KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75
    # The date the simulator's clock holds (day, month, year): a refused block must leave it.
    before=$(clock_words | head -n 3 | tr '\n' ' ')

    e2e_click_text 'unit 10 · Cold room' "$tabs"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 780 || fail "xdotool could not move the pointer"
    e2e_wait_text 'clock_month' 30 "$card_geometry" || fail "the block write does not show the clock block"
    e2e_shot "$out/block-write-1-open-$theme.png"

    # Not a number: the block is marked and Write sends nothing.
    set_value 1 "month"
    e2e_wait_text 'Nothing was sent' 30 "$view_geometry" || fail "a value that is no number was not refused"
    e2e_wait_text 'a value is not a number' 30 "$card_geometry" || fail "the block does not say which check failed"
    e2e_shot "$out/block-write-2-refused-$theme.png"
    e2e_click_item 'Write 1 block'
    sleep 1
    [ "$(clock_words | head -n 3 | tr '\n' ' ')" = "$before" ] || fail "a refused block reached the simulator"

    # A date typed into the fields, then this computer's time: two sends, each read back by the master.
    if [ "$theme" = dark ]; then typed="24 12 29 23 58"; else typed="1 2 27 3 4"; fi
    row=0
    for v in $typed; do
        set_value "$row" "$v"
        row=$((row + 1))
    done
    e2e_wait_text 'every register writable' 30 "$card_geometry" || fail "the typed block does not pass its checks"
    e2e_shot "$out/block-write-3-typed-$theme.png"
    e2e_click_item 'Write 1 block'
    expect_clock "$typed"
    e2e_wait_text 'success: true' 30 "$view_geometry" || fail "the block's result line does not say it was written"
    e2e_shot "$out/block-write-4-written-$theme.png"

    e2e_click_item "Use this computer's time"
    now=$(date +'%-d %-m %-y %-H %-M')
    e2e_wait_match "clock_day ${now%% *} " 30 "$card_geometry" || fail "this computer's time is not in the block"
    e2e_click_item 'Write 1 block'
    expect_clock "$now"
    e2e_wait_text 'success: true' 30 "$view_geometry" || fail "the second send's result line does not say it was written"
    e2e_shot "$out/block-write-5-computer-time-$theme.png"
    echo "$theme: wrote \"$typed\" and \"$now\"; $out/block-write-*-$theme.png"
    e2e_stop
done
echo "ok"
