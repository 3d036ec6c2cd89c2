#!/usr/bin/env bash
# The program under Xvfb with the demo world and the Decoder tab (KORVEL_APP_TAB=decoder), in each
# theme: an RTU reply of unit 10 typed into the paste editor through XTEST replaces the demo blob, and
# the summary and the decoded rows of the cold-room map are read from the program's text dump. The
# screenshots are kept in the output folder.
#   decoder_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of the 1440 x 900 window of the demo world with the explorer put away (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
summary="1360x40+40+180"    # the summary row under the paste panel
rows="1360x600+40+270"      # the table's rows

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 240 "$@"
log=""
e2e_require xdotool import

# The reply of unit 10 to a read of two holding registers from 0: -18.4 and -25.0 in tenths.
frame=$(/usr/bin/python3 - <<'PY'
data = bytes([0x0A, 0x03, 0x04, 0xFF, 0x48, 0xFF, 0x06])
crc = 0xFFFF
for b in data:
    crc ^= b
    for _ in range(8):
        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
print(" ".join("%02X" % b for b in data + bytes([crc & 0xFF, crc >> 8])))
PY
) || fail "python3 could not build the frame"

for theme in dark light; do
    stage="$theme"
    e2e_home "$work/$theme"
    mkdir -p "$work/$theme/tmp"
    ready="$work/ready-$theme"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/$theme/tmp" KORVEL_APP_TAB=decoder KORVEL_APP_THEME="$theme" \
        KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    press ctrl+b
    xdotool mousemove --window "$win" 1200 880 || fail "xdotool could not move the pointer"

    # The new tab decodes its demo blob: twenty registers.
    e2e_wait_text 'positional blob' 30 "$summary" || fail "the demo blob is not decoded"
    e2e_wait_text 'clock_minute uint16 0037 55' 30 "$rows" || fail "the demo blob's last register is not decoded"
    demo="$out/decoder-demo-$theme.png"
    e2e_shot "$demo"

    # The typed reply replaces the blob: the two registers it carries.
    e2e_click_text 'FF48FF06'
    press ctrl+a
    xdotool type --delay 60 "$frame" || fail "xdotool could not type"
    xdotool mousemove --window "$win" 1200 880
    e2e_wait_text 'RTU response' 30 "$summary" || fail "the typed frame is not recognised as an RTU response"
    e2e_wait_match 'unit 10 .*FC ?03' 30 "$summary" || fail "the summary does not name unit 10 and FC03"
    e2e_text_present 'CRC ok' "$summary" || fail "the summary does not find the CRC good"
    e2e_wait_match 'temp_room int16 FF48 -18\.4 °C' 30 "$rows" || fail "the first row does not read temp_room -18.4"
    e2e_text_present 'temp_evaporator int16 FF06 -25.0 °C' "$rows" || fail "the second row does not read temp_evaporator -25"
    e2e_wait_text 'clock_minute uint16 not in blob' 30 "$rows" || fail "the table still decodes the demo blob"
    shot="$out/decoder-rtu-$theme.png"
    e2e_shot "$shot"
    echo "$theme: $demo, $shot"

    e2e_stop
done
echo "ok"
