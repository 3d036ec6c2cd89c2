#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration, opened on the map tab of the first run's cold-room
# sample map (KORVEL_APP_TAB=map:<file>), in each theme: a unit typed through XTEST into the first
# register's unit cell and Ctrl+S save the file, which must then hold exactly the writer's bytes of the
# edited map (the sample as written by the first run with that one value changed); a second edit is
# taken back with Revert and leaves the file alone. A screenshot of each theme is kept.
#   map_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are those of a 1280 x 800 window with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
file="cold-room-controller.korvelmap.json"
unit_x=862 unit_y=183      # the first register's unit cell, under the notes row
revert_x=1166 revert_y=93  # the toolbar's Revert button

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
    echo "$theme: $shot"
    stage=""
    e2e_stop
done
echo "ok"
