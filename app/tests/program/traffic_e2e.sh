#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the Traffic tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme: the table fills with the real
# exchanges of the polling, newest first, and the side inspector dissects the newest one. The texts are
# read off the screenshots with tesseract, which are kept in the output folder.
#   traffic_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tab_x=430 tab_y=58
body="860x360+40+76"        # the toolbar, the header line and the newest rows
header="600x30+40+125"      # the header line: the frame count, and the paused mark
table="860x420+40+155"      # the table's header and rows
inspector="370x560+905+150" # the side inspector's request and response
pause_x=1232 pause_y=99     # Pause / Resume at the toolbar's right end

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import compare convert mbpoll tesseract

# The pixels of the table that differ between two screenshots.
table_change() {
    convert "$1" -crop "$table" +repage "$work/table-a.png" || fail "convert could not crop $1"
    convert "$2" -crop "$table" +repage "$work/table-b.png" || fail "convert could not crop $2"
    compare -metric AE "$work/table-a.png" "$work/table-b.png" null: 2>&1 | cut -d' ' -f1
}

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=traffic:1 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75

    click "$tab_x" "$tab_y"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 790 || fail "xdotool could not move the pointer"

    # The polling's reads, listed with their summaries, and the newest one dissected.
    shot="$out/traffic-live-$theme.png"
    shot_until "$shot" "$body" 'Read HR' 40 || fail "the table lists no read of the polling"
    shot_until "$shot" "$header" 'frames' 10 || fail "the header does not count the frames"
    shot_until "$shot" "$inspector" 'Response' 10 || fail "the inspector does not show the newest exchange"
    grep -Eqi 'temp_room' <<<"$(ocr "$shot" "$inspector")" || fail "the inspector does not name the map's registers"

    # Paused, the table holds while the polling goes on; resumed, the new frames come in at its top.
    click "$pause_x" "$pause_y"
    xdotool mousemove --window "$win" 1200 790
    paused="$out/traffic-paused-$theme.png"
    shot_until "$paused" "$header" 'paused' 20 || fail "the header does not say the table is paused"
    sleep 3
    import -window "$win" "$work/held.png" || fail "no screenshot"
    [ "$(table_change "$paused" "$work/held.png")" -lt 50 ] 2>/dev/null || fail "the paused table took new frames"
    click "$pause_x" "$pause_y"
    xdotool mousemove --window "$win" 1200 790
    grown=""
    for _ in $(seq 20); do
        sleep 0.5
        import -window "$win" "$work/resumed.png" || fail "no screenshot"
        if [ "$(table_change "$paused" "$work/resumed.png")" -gt 50 ] 2>/dev/null; then grown=1; break; fi
    done
    [ -n "$grown" ] || fail "the resumed table took no new frames"
    echo "$theme: $shot, $paused"

    e2e_stop
done
echo "ok"
