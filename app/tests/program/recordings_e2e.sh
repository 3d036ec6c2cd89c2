#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration, with a recording of the first run's "Simulator over
# TCP" connection written by the engine's recorder into its recordings folder beforehand, opened on the
# Recordings tab in each theme: the table lists the recording with its connection and counts, the
# inspector names its files. Nothing connects (no port is used). The texts are read from the program's
# text dump.
#   recordings_e2e.sh <korvel-app> <record_sample> <output folder for the screenshots>
set -uo pipefail

app="$1"
recorder="$2"
out="$3"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 240 "$@"
log=""
e2e_require xdotool import

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"
    folder="$XDG_DATA_HOME/korvel-app/recordings"
    name=$("$recorder" "$folder" simulator-client) || fail "no recording was written"
    [ -f "$folder/$name-frames.txt" ] && [ -f "$folder/$name-readings.csv" ] || fail "the recorder left no files"

    KORVEL_APP_SMOKE_MODE=idle KORVEL_APP_TAB=recordings KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    # The tab shows its recording before the explorer is put away, so that the table gets the width.
    e2e_wait_text '1 recording' 30 || fail "the title bar does not count one recording"
    press ctrl+b
    xdotool mousemove --window "$win" 5 795
    e2e_wait_gone 'Explorer' || fail "Ctrl+B did not put the explorer away"
    e2e_wait_text '1 recording' 30 1280x60+0+70 || fail "the title bar does not count one recording"
    # The recording's row: its name, its connection, 30 readings and 24 frames.
    e2e_wait_text "$name" 30 860x70+0+100 || fail "the table does not list the recording"
    e2e_wait_match "^1 $name Simulator over TCP .* 30 24\$" 30 860x70+0+100 ||
        fail "the table does not list the recording with its connection, 30 readings and 24 frames"
    e2e_wait_text "$name-frames.txt" 30 420x700+860+60 || fail "the inspector does not name the frame log"
    e2e_text_present 'Open folder' 420x700+860+60 || fail "the inspector has no Open folder"
    shot="$out/recordings-$theme.png"
    e2e_shot "$shot"
    echo "$theme: $shot"
    e2e_stop
done
echo "ok"
