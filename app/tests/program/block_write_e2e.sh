#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020) opened on Block write, in each theme: the
# controller clock's five registers (holding 15 to 19 of unit 10) go out as one FC16 block, and a real
# Modbus master (mbpoll) reads them back from the simulator. In the dark run the values are typed into
# the block's fields; in the light run "Use this computer's time" fills them. A value that is not a
# number first marks the block and sends nothing. The texts are read off the screenshots with tesseract.
#   block_write_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are those of a 1280 x 800 window: the device tab is the first of the tab row. Once it is up
# the explorer is put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tab_x=430 tab_y=58
field_x=658 first_row_y=229 row_step=25   # the value fields of the block's rows
time_x=662 time_y=182                     # "Use this computer's time"
write_x=210 write_y=411                   # "Write 1 block" before the first send
sent_write_y=443                          # and once the block shows its result line
card_geometry=760x240+56+160              # the block's card
view_geometry=800x520+40+120              # the card, the footer and what follows it

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 330 "$@"
log=""
e2e_require xdotool import compare convert mbpoll tesseract

# Holding registers 15..19 of unit 10 as mbpoll reads them, one value a line, or nothing.
clock_words() {
    timeout 10 mbpoll -m tcp -a 10 -t 4 -0 -r 15 -c 5 -1 -p 5020 127.0.0.1 2>/dev/null |
        sed -n 's/^\[1[5-9]\]:[[:space:]]*\([0-9]*\).*/\1/p'
}

# Types <text> into the value field of block row <row> (0-based) in place of what it holds.
set_value() {
    local y=$((first_row_y + $1 * row_step))
    click "$field_x" "$y"
    press End
    for _ in 1 2 3 4 5 6; do press BackSpace; done
    xdotool type --delay 100 -- "$2" || fail "xdotool could not type"
    sleep 0.3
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

    click "$tab_x" "$tab_y"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 780 || fail "xdotool could not move the pointer"
    shot="$out/block-write-1-open-$theme.png"
    shot_until "$shot" "$card_geometry" 'clock_month' 40 || fail "the block write does not show the clock block"

    # Not a number: the block is marked and Write sends nothing.
    set_value 1 "month"
    shot="$out/block-write-2-refused-$theme.png"
    shot_until "$shot" "$view_geometry" 'Nothing was sent' 40 || fail "a value that is no number was not refused"
    click "$write_x" "$write_y"
    sleep 1
    [ "$(clock_words | head -n 3 | tr '\n' ' ')" = "$before" ] || fail "a refused block reached the simulator"

    # A date typed into the fields, then this computer's time: two sends, each read back by the master.
    if [ "$theme" = dark ]; then typed="24 12 29 23 58"; else typed="1 2 27 3 4"; fi
    row=0
    for v in $typed; do
        set_value "$row" "$v"
        row=$((row + 1))
    done
    shot="$out/block-write-3-typed-$theme.png"
    shot_until "$shot" "$card_geometry" 'every register writable' 40 || fail "the typed block does not pass its checks"
    click "$write_x" "$write_y"
    expect_clock "$typed"
    shot="$out/block-write-4-written-$theme.png"
    shot_until "$shot" "$view_geometry" 'success: true' 40 || fail "the block's result line does not say it was written"

    click "$time_x" "$time_y"
    sleep 1
    now=$(date +'%-d %-m %-y %-H %-M')
    click "$write_x" "$sent_write_y"
    expect_clock "$now"
    shot="$out/block-write-5-computer-time-$theme.png"
    shot_until "$shot" "$view_geometry" 'success: true' 40 || fail "the second send's result line does not say it was written"
    echo "$theme: wrote \"$typed\" and \"$now\"; $out/block-write-*-$theme.png"
    e2e_stop
done
echo "ok"
