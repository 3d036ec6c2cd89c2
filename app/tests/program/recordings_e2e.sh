#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration, with a recording of the first run's "Simulator over
# TCP" connection written by the engine's recorder into its recordings folder beforehand, opened on the
# Recordings tab in each theme: the table lists the recording with its connection and counts, the
# inspector names its files. Nothing connects (no port is used). The texts are read with tesseract.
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
e2e_require xdotool import convert tesseract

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
    press ctrl+b
    xdotool mousemove --window "$win" 5 795
    shot="$out/recordings-$theme.png"
    shot_until "$shot" 1280x60+0+70 '1 ?recording' 40 || fail "the title bar does not count one recording"
    table=$(ocr "$shot" 860x70+0+100)
    # The name is read in the monospaced font, where the reader may see a stray mark before the dash.
    grep -Eqi 'ator.?-client' <<<"$table" || fail "the table does not list the recording: $table"
    grep -Eqi 'Simulator over TCP' <<<"$table" || fail "the table does not name the connection: $table"
    grep -Eqi '30.*24' <<<"$table" || fail "the table does not count 30 readings and 24 frames: $table"
    inspector=$(ocr "$shot" 420x700+860+60)
    grep -Eqi 'frames\.txt' <<<"$inspector" || fail "the inspector does not name the frame log: $inspector"
    grep -Eqi 'Open folder' <<<"$inspector" || fail "the inspector has no Open folder: $inspector"
    echo "$theme: $shot"
    e2e_stop
done
echo "ok"
