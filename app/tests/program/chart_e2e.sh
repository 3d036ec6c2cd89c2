#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme: the tab's Chart chip opens the
# chart, which plots the simulator's moving register: the caption (read from the program's text dump)
# must say how far back the plot reaches, that reach must grow with the polls, and the plot's pixels must
# change between two screenshots a few polls apart; a screenshot of each theme is kept.
#   chart_e2e.sh <korvel-app> <output folder for the screenshots>
# The regions are those of a 1280 x 800 window. Once the device tab is up the explorer is put away
# (Ctrl B).
set -uo pipefail

app="$1"
out="$2"
tabs="940x34+340+41"         # the tab row, right of the explorer
caption="860x40+40+110"      # the chart's caption row
plot="780x480+40+165"        # the plot, which takes the height the table leaves

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import compare convert mbpoll

# The seconds the caption says the plot reaches back.
reach() { e2e_lines "$caption" | sed -n 's/.*last \([0-9]*\) s.*/\1/p' | head -n 1; }

for theme in dark light; do
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:1:10 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75

    e2e_click_text 'unit 10 · Cold room' "$tabs"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 780 || fail "xdotool could not move the pointer"
    e2e_click_item 'Chart'
    xdotool mousemove --window "$win" 1200 780

    # Polls of 1 s: the caption counts the seconds the plot reaches back.
    e2e_wait_match 'last [0-9]+ s · one point per poll' 30 "$caption" || fail "the chart's caption did not show"
    first="$work/first-$theme.png"
    e2e_shot "$first"
    from=$(reach) to=""
    for _ in $(seq 300); do
        to=$(reach)
        [ "${to:-0}" -ge $((from + 3)) ] && break
        sleep 0.1
    done
    [ "${to:-0}" -ge $((from + 3)) ] || fail "the caption's reach did not grow from $from s over three polls ($to s)"
    shot="$out/chart-$theme.png"
    e2e_shot "$shot"
    convert "$first" -crop "$plot" +repage "$work/plot-first.png" || fail "convert could not crop $first"
    convert "$shot" -crop "$plot" +repage "$work/plot-last.png" || fail "convert could not crop $shot"
    moved=$(compare -metric AE "$work/plot-first.png" "$work/plot-last.png" null: 2>&1 | cut -d' ' -f1)
    [ "${moved:-0}" -gt 50 ] 2>/dev/null || fail "the plot did not move over three polls ($moved pixels changed)"
    echo "$theme: $shot ($moved pixels of the plot changed)"

    e2e_stop
done
echo "ok"
