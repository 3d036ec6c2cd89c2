#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration, opened on the map tab of the first run's cold-room
# sample map (KORVEL_APP_TAB=map:<file>), in each theme: a unit typed through XTEST into the first
# register's unit cell and Ctrl+S save the file, which must then hold exactly the writer's bytes of the
# edited map (the sample as written by the first run with that one value changed), and the simulator's
# device on that map, opened from the command palette, shows the new unit; a second edit is taken back
# with Revert and leaves the file alone; a third is pending when the window's close button is pressed:
# the program asks, stays on Cancel, and ends without saving on Discard edits. Screenshots of each theme
# are kept, one of them with the device and the map side by side in two panes.
#   map_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
file="cold-room-controller.korvelmap.json"
unit_x=862 unit_y=183      # the first register's unit cell, under the notes row
revert_x=1166 revert_y=93  # the toolbar's Revert button
map_tab_x=150 map_tab_y=58  # the map's tab
device_row="300x24+600+221" # the device table's first register, from its raw value to its unit
open_here_x=946 open_here_y=504  # the empty second pane's offer of the map tab
cancel_x=718 cancel_y=453 discard_x=797 discard_y=453  # the quit question's buttons

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import python3

# The writer's bytes of the edited map: the first register's "unit" value replaced, the rest unchanged.
expected_after_edit() {
    python3 - "$1" "$2" <<'PY'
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
    click "$unit_x" "$unit_y"
    sleep 0.3
    xdotool type --delay 120 "X" || fail "xdotool could not type"
    press Return
    press ctrl+s
    for _ in $(seq 50); do
        cmp -s "$maps/$file" "$work/expected.json" && break
        sleep 0.1
    done
    cmp -s "$maps/$file" "$work/expected.json" ||
        fail "the saved file is not the writer's bytes of the edited map: $(diff "$work/expected.json" "$maps/$file" | head -5)"
    shot="$out/map-$theme.png"
    import -window "$win" "$shot" || fail "no screenshot"

    stage="device"
    press ctrl+k
    xdotool type --delay 80 "Simulated cold room" || fail "xdotool could not type"
    sleep 0.3
    press Return
    read=""
    for _ in $(seq 30); do
        import -window "$win" "$out/map-device-$theme.png" || fail "no screenshot"
        read=$(e2e_ocr "$out/map-device-$theme.png" "$device_row" --psm 7)
        grep -Eq '[cC][xX]' <<<"$read" && break
        sleep 0.5
    done
    grep -Eq '[cC][xX]' <<<"$read" || fail "the device on the saved map does not show its new unit: $read"
    # The map and the device side by side, for a person to look at.
    press ctrl+alt+2
    click "$open_here_x" "$open_here_y"
    settled_shot "$out/map-split-$theme.png"
    press ctrl+alt+1
    click "$map_tab_x" "$map_tab_y"
    sleep 0.3

    stage="revert"
    click "$unit_x" "$unit_y"
    sleep 0.3
    xdotool type --delay 120 "Y" || fail "xdotool could not type"
    press Return
    import -window "$win" "$out/map-dirty-$theme.png" || fail "no screenshot"
    click "$revert_x" "$revert_y"
    sleep 0.5
    cmp -s "$maps/$file" "$work/expected.json" || fail "Revert changed the file"
    import -window "$win" "$out/map-reverted-$theme.png" || fail "no screenshot"
    # A reverted draft has nothing to save: Ctrl+S leaves the file as it is.
    press ctrl+s
    sleep 0.5
    cmp -s "$maps/$file" "$work/expected.json" || fail "the second edit was saved after Revert"

    stage="close"
    click "$unit_x" "$unit_y"
    sleep 0.3
    xdotool type --delay 120 "Z" || fail "xdotool could not type"
    press Return
    e2e_close_window "$win"
    shot_until "$out/map-quit-$theme.png" "448x40+416+324" "Quit Korvel" 20 ||
        fail "closing the window with an unsaved edit did not ask"
    click "$cancel_x" "$cancel_y"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "Cancel ended the program"
    e2e_close_window "$win"
    shot_until "$work/quit-again.png" "448x40+416+324" "Quit Korvel" 20 || fail "the second close did not ask"
    click "$discard_x" "$discard_y"
    e2e_wait_exit
    cmp -s "$maps/$file" "$work/expected.json" || fail "quitting saved the discarded edit"
    echo "$theme: $shot"
    stage=""
done
echo "ok"
