#!/usr/bin/env bash
# The program under Xvfb with the demo world: a click on a site row of the explorer, with the pointer
# resting on the row afterwards, opens or closes the site on the screen without any further input: its
# connection rows leave and come back both in the program's text dump and in the window's pixels.
#   click_e2e.sh <korvel-app> <output folder for the screenshots>
# The window is 1440 x 900 (FrameTest.AClickIsDrawnInTheFramesItAsksForWithNoMoreInput checks the same
# click against the explorer's layout); the rows below the "Bench" site row are its connections.
set -uo pipefail

app="$1"
out="$2"
below="260x48+60+162"
explorer="300x700+40+100"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 120 "$@"
e2e_require xdotool import compare convert

e2e_home "$work/home"
mkdir -p "$work/tmp"
ready="$work/ready"

KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_THEME=dark KORVEL_APP_READY_FILE="$ready" \
    "$app" >"$work/stdout" 2>"$work/stderr" &
pid=$!
e2e_wait_ready "$ready" "$work/stderr" 300

# The pixels of <geometry> that differ between two screenshots.
changed() {
    convert "$1" "$2" -crop "$3" +repage -compose difference -composite -colorspace gray -threshold 5% \
        -format "%[fx:round(mean*w*h)]" info:
}
# Three clicks: the site closes, opens and closes again, each time with no input after the release.
e2e_wait_text 'Bench RS-485' 30 "$explorer" || fail "the Bench site does not show its connection"
row=$(e2e_texts item Bench) || fail "no Bench row in the explorer"
# shellcheck disable=SC2086
xdotool mousemove --window "$win" $row || fail "xdotool could not move the pointer"
before="$out/click-0.png"
settled_shot "$before"
for n in 1 2 3; do
    stage="click $n"
    xdotool mousedown 1 || fail "xdotool could not press"
    sleep 0.3
    xdotool mouseup 1 || fail "xdotool could not release"
    # The toggled site is on the screen within a few frames; nothing else moves the picture.
    if [ $((n % 2)) = 1 ]; then
        e2e_wait_gone 'Bench RS-485' 10 "$explorer" || fail "the closed site still shows its connection"
    else
        e2e_wait_text 'Bench RS-485' 10 "$explorer" || fail "the opened site does not show its connection"
    fi
    shot="$out/click-$n.png"
    drawn=0
    for _ in $(seq 25); do
        import -window "$win" "$shot" || fail "no screenshot"
        if [ "$(changed "$before" "$shot" "$below")" -gt 100 ]; then
            drawn=1
            break
        fi
        sleep 0.2
    done
    [ "$drawn" = 1 ] || fail "the click is not in the window's pixels after 5 s without input (see $shot)"
    settled_shot "$shot"
    echo "$stage: $shot"
    before="$shot"
done

e2e_stop
echo "ok"
