#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the
# TCP connection to the built-in simulator (127.0.0.1:5020), in each theme:
# - a click brings that tab to the front, a real Modbus master writes the simulator's setpoint, and a
#   screenshot of the live registers view is kept;
# - then the setpoint is written from the program: a click on its row, a new value typed into the
#   inspector and Enter open the write review, which writes nothing yet; a second Enter (dark) or a
#   click on "Write setpoint" (light) writes it; the master reads the new raw word from the simulator,
#   the review reports the read-back, and after "Done" the inspector lists the write once;
# - Export CSV saves the table through the desktop's save dialog (zenity, answered by typing a path): the file's rows
#   are the map's holding registers in the table's order, the setpoint as written.
# The texts are read from the program's text dump; the screenshots stay in the output folder.
#   device_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window. Once the device tab is up the explorer is put away
# (Ctrl B), so that the table and the inspector stand side by side.
set -uo pipefail

app="$1"
out="$2"
tabs="940x34+340+41"         # the tab row, right of the explorer
table="860x620+40+150"       # the registers table
inspector="380x590+900+190"  # the inspector beside it
review="560x420+360+190"     # the write review over the table
insp_x=1080 insp_y=500       # over the inspector, for the wheel

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 330 "$@"
log=""
e2e_require xdotool import mbpoll

# The setpoint's raw word as the simulator holds it, signed, read by mbpoll.
setpoint() {
    timeout 10 mbpoll -m tcp -a 10 -t 4 -0 -r 3 -c 1 -1 -p 5020 127.0.0.1 2>/dev/null |
        sed -n 's/^\[3\]:[[:space:]]*[0-9]* (\(-\{0,1\}[0-9]*\)).*/\1/p; s/^\[3\]:[[:space:]]*\([0-9]*\)$/\1/p'
}

for theme in dark light; do
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:1:10 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    # The simulator answers before anything is written.
    e2e_wait_simulator 1 75

    e2e_click_text 'unit 10 · Cold room' "$tabs"
    press ctrl+b
    e2e_wait_text 'Export CSV' || fail "the click did not bring the device tab up"
    # Off the tab, so that its tip does not cover the table.
    xdotool mousemove --window "$win" 620 720 || fail "xdotool could not move the pointer"

    # The setpoint (holding register 3, 0-based) becomes 5.5 °C: 55 at ×0.1, shown once polled.
    timeout 10 mbpoll -m tcp -a 10 -t 4 -0 -r 3 -p 5020 127.0.0.1 55 >"$work/mbpoll" 2>&1 ||
        fail "mbpoll could not write the setpoint: $(cat "$work/mbpoll")"
    e2e_wait_match 'setpoint .*0037 55 5\.5 °C' 30 "$table" || fail "the table does not show the setpoint mbpoll wrote"
    shot="$out/device-live-$theme.png"
    e2e_shot "$shot"
    echo "$theme: $shot"

    # The setpoint from the program: its row, then, once the inspector shows it, the inspector's field,
    # all of it replaced.
    e2e_click_text 'setpoint' "$table"
    e2e_wait_text 'Register 3 · setpoint' 30 "$inspector" || fail "a click on its row did not select the setpoint"
    e2e_click_item 'new value'
    press ctrl+a
    xdotool type --delay 150 -- "-4.5" || fail "xdotool could not type"
    e2e_wait_text '-4.5' 30 "$inspector" || fail "the typed value is not in the inspector's field"
    press Return
    e2e_wait_text 'Write setpoint on unit 10?' 30 "$review" || fail "Enter in the value field did not open the review"
    e2e_wait_text 'Raw -45 → 0xFFD3' 30 "$review" || fail "the review does not show the raw word 0xFFD3"
    e2e_shot "$out/device-review-$theme.png"
    [ "$(setpoint)" = 55 ] || fail "the review wrote before it was confirmed (setpoint $(setpoint))"

    # Confirmed: by a second Enter in the dark run, by the button in the light one.
    if [ "$theme" = dark ]; then press Return; else e2e_click_item 'Write setpoint'; fi
    written=0
    for _ in $(seq 50); do
        [ "$(setpoint)" = -45 ] && { written=1; break; }
        sleep 0.2
    done
    [ "$written" = 1 ] || fail "the simulator's setpoint is $(setpoint), not -45 (0xFFD3)"
    e2e_wait_text 'Read back 0xFFD3 = -4.5 °C · matches' 30 "$review" || fail "the review does not report the read-back"
    e2e_text_present 'Unit 10 echoed the request' "$review" || fail "the review does not report the echo"
    review_shot="$out/device-review-written-$theme.png"
    e2e_shot "$review_shot"

    # Closed, the inspector lists this one write.
    e2e_click_item 'Done'
    e2e_wait_gone 'echoed the request' || fail "Done did not close the review"
    xdotool mousemove --window "$win" "$insp_x" "$insp_y"
    for _ in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.1; done
    xdotool mousemove --window "$win" 620 720
    e2e_wait_text 'Writes this session' 30 "$inspector" || fail "no writes of this session in the inspector"
    e2e_wait_text 'read back 0xFFD3 matches' 30 "$inspector" || fail "the inspector does not list the write"
    listed=$(e2e_lines "$inspector" | grep -c '0xFFD3 · read back 0xFFD3 matches')
    [ "$listed" = 1 ] || fail "the inspector lists the write $listed times: $(e2e_lines "$inspector")"
    writes="$out/device-writes-$theme.png"
    e2e_shot "$writes"
    [ "$(setpoint)" = -45 ] || fail "the setpoint changed after the write: $(setpoint)"
    echo "$theme: $review_shot, $writes"

    # The table as CSV, saved through the desktop's save dialog. The file holds the rows of the table in
    # its order, the setpoint as written.
    csv="$work/readings-$theme.csv"
    e2e_click_item 'Export CSV'
    e2e_answer_save_dialog 'Export readings' "$csv"
    # The toast goes after 4 s.
    e2e_wait_text 'Exported 18 readings' 10 || fail "no toast tells of the export"
    exported="$out/device-export-$theme.png"
    e2e_shot "$exported"
    xdotool mousemove --window "$win" 620 720
    [ -s "$csv" ] || fail "Export CSV wrote no file: $(ls -la "$work" 2>&1)"
    map=$(grep -l '"defrost_interval"' "$XDG_DATA_HOME"/korvel-app/maps/*.json | head -n 1)
    [ -n "$map" ] || fail "no map of unit 10 among the sample maps"
    /usr/bin/python3 - "$map" "$csv" <<'PY' || fail "the export does not match the table"
import csv, json, sys
regs = [r for r in json.load(open(sys.argv[1], encoding="utf-8"))["registers"] if r.get("kind", "holding") == "holding"]
regs.sort(key=lambda r: r["address"])
rows = list(csv.reader(open(sys.argv[2], encoding="utf-8", newline="")))
assert rows[0] == ["address", "name", "raw_hex", "value", "unit"], rows[0]
assert [r[1] for r in rows[1:]] == [r["name"] for r in regs], [r[1] for r in rows[1:]]
setpoint = [r for r in rows if r[1] == "setpoint"][0]
assert setpoint[0] == "3" and setpoint[2] == "FFD3" and setpoint[3] == "-4.5", setpoint
PY
    echo "$theme: $exported ($csv)"

    e2e_stop
done
echo "ok"
