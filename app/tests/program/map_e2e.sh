#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration, opened on the map tab of the first run's cold-room
# sample map (KORVEL_APP_TAB=map:<file>), in each theme: a unit typed through XTEST into the first
# register's unit cell and Ctrl+S save the file, which must then hold exactly the writer's bytes of the
# edited map (the sample as written by the first run with that one value changed), and the simulator's
# device on that map, opened from the command palette, shows the new unit; a second edit is taken back
# with Revert and leaves the file alone; a third is pending when the window's close button is pressed:
# the program asks, stays on Cancel, and ends without saving on Discard edits. Screenshots of each theme
# are kept, one of them with the device and the map side by side in two panes. The texts are read from
# the program's text dump.
#   map_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
file="cold-room-controller.korvelmap.json"
tabs="1240x34+40+41"         # the tab row
table="850x620+40+150"       # the map's register table, or the device's, left of the inspector
pane2="620x680+660+76"       # the second of two panes

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import compare /usr/bin/python3

# Types <text> after what the first register's unit cell holds (its first unit in the table) and ends
# the edit with Enter; the cell then shows <unit>.
edit_unit() {
    e2e_click_text "$1" "$table"
    sleep 0.3
    xdotool type --delay 120 "$2" || fail "xdotool could not type"
    press Return
    e2e_wait_text "$1$2" 30 "$table" || fail "the unit cell does not show $1$2"
}

# The writer's bytes of the edited map: the first register's "unit" value replaced, the rest unchanged.
expected_after_edit() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
lines = text.split("\n")
for i, line in enumerate(lines):
    if '"address"' in line and '"unit"' in line:
        doc = json.loads(line.rstrip(","))
        old = json.dumps(doc["unit"], ensure_ascii=False)
        new = json.dumps(doc["unit"] + sys.argv[2], ensure_ascii=False)
        lines[i] = line.replace('"unit": ' + old, '"unit": ' + new, 1) if '"unit": ' in line else \
            line.replace('"unit":' + old, '"unit":' + new, 1)
        break
sys.stdout.write("\n".join(lines))
PY
}

for theme in dark light; do
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"
    maps="$XDG_DATA_HOME/korvel-app/maps"

    KORVEL_APP_TAB="map:$file" KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    [ -f "$maps/$file" ] || fail "the first run wrote no $file"
    cp "$maps/$file" "$work/original.json"
    expected_after_edit "$work/original.json" "X" >"$work/expected.json" || fail "no expected file"
    cmp -s "$work/original.json" "$work/expected.json" && fail "the edit would change nothing"

    press ctrl+b
    stage="edit"
    e2e_wait_match 'temp_room .* int16 .* °C r( |$)' 30 "$table" || fail "the map's table does not show its first register"
    edit_unit '°C' X
    press ctrl+s
    for _ in $(seq 50); do
        cmp -s "$maps/$file" "$work/expected.json" && break
        sleep 0.1
    done
    cmp -s "$maps/$file" "$work/expected.json" ||
        fail "the saved file is not the writer's bytes of the edited map: $(diff "$work/expected.json" "$maps/$file" | head -5)"
    shot="$out/map-$theme.png"
    e2e_shot "$shot"

    stage="device"
    press ctrl+k
    xdotool type --delay 80 "Simulated cold room" || fail "xdotool could not type"
    sleep 0.3
    press Return
    e2e_wait_match 'temp_room int16 .* °CX$' 30 "$table" ||
        fail "the device on the saved map does not show its new unit"
    e2e_shot "$out/map-device-$theme.png"
    # The map and the device side by side, for a person to look at.
    press ctrl+alt+2
    # The empty second pane offers the open tabs to open there.
    e2e_wait_text 'Open here' 30 "$pane2" || fail "the empty second pane offers no tab"
    e2e_click_text 'cold-room-controller.korvelmap.json' "$pane2"
    e2e_wait_text 'Diff' || fail "the second pane did not open the map"
    settled_shot "$out/map-split-$theme.png"
    press ctrl+alt+1
    e2e_click_text 'cold-room-controller.korvelm' "$tabs"
    e2e_wait_text 'Revert' || fail "the map's tab did not come to the front"

    stage="revert"
    edit_unit '°CX' Y
    e2e_shot "$out/map-dirty-$theme.png"
    e2e_click_text 'Revert'
    e2e_wait_gone '°CXY' 30 "$table" || fail "Revert left the edit in the table"
    cmp -s "$maps/$file" "$work/expected.json" || fail "Revert changed the file"
    e2e_shot "$out/map-reverted-$theme.png"
    # A reverted draft has nothing to save: Ctrl+S leaves the file as it is.
    press ctrl+s
    sleep 0.5
    cmp -s "$maps/$file" "$work/expected.json" || fail "the second edit was saved after Revert"

    stage="close"
    edit_unit '°CX' Z
    e2e_close_window "$win"
    e2e_wait_text 'Quit Korvel' || fail "closing the window with an unsaved edit did not ask"
    e2e_wait_text '1 map has unsaved edits' || fail "the question does not say what would be lost"
    e2e_shot "$out/map-quit-$theme.png"
    e2e_click_text 'Cancel'
    e2e_wait_gone 'Quit Korvel' || fail "Cancel did not close the question"
    kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"
    e2e_close_window "$win"
    e2e_wait_text 'Quit Korvel' || fail "the second close did not ask"
    e2e_click_text 'Discard edits'
    e2e_wait_exit
    cmp -s "$maps/$file" "$work/expected.json" || fail "quitting saved the discarded edit"
    echo "$theme: $shot"
    stage=""
done
echo "ok"
