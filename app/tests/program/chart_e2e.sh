#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration in smoke mode "live", with the device tab of the TCP
# connection to the built-in simulator (127.0.0.1:5020), in each theme: the tab's Chart chip opens the
# chart, which plots the simulator's moving register; two screenshots a few polls apart must differ in
# the plot, the caption must say how far back the plot reaches, and a screenshot of each theme is kept.
#   chart_e2e.sh <korvel-app> <output folder for the screenshots>
# The points are those of a 1280 x 800 window: the device tab is the first of the tab row. Once it is up
# the explorer is put away (Ctrl B); the Chart chip is then the second of the header's chips.
set -uo pipefail

app="$1"
out="$2"
tab_x=430 tab_y=58
chip_x=178 chip_y=95         # the Chart chip
caption="860x40+40+110"      # the chart's caption row
plot="780x250+40+150"        # the plot

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 300 "$@"
log=""
e2e_require xdotool import compare convert mbpoll tesseract

for theme in dark light; do
    e2e_home "$work/$theme"
    log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
    ready="$work/ready-$theme"

    KORVEL_APP_SMOKE_MODE=live KORVEL_APP_TAB=device:1:10 KORVEL_APP_THEME="$theme" KORVEL_APP_READY_FILE="$ready" \
        "$app" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    e2e_wait_ready "$ready" "$work/stderr" 300
    e2e_wait_simulator 1 75

    click "$tab_x" "$tab_y"
    press ctrl+b
    xdotool mousemove --window "$win" 1200 780 || fail "xdotool could not move the pointer"
    click "$chip_x" "$chip_y"
    xdotool mousemove --window "$win" 1200 780

    # A few polls of 1 s: the caption counts the seconds the plot reaches back.
    first="$work/first-$theme.png"
    shot_until "$first" "$caption" 'last [0-9]+ s' 40 || fail "the chart's caption did not show"
    sleep 3
    shot="$out/chart-$theme.png"
    import -window "$win" "$shot" || fail "no screenshot"
    convert "$first" -crop "$plot" +repage "$work/plot-first.png" || fail "convert could not crop $first"
    convert "$shot" -crop "$plot" +repage "$work/plot-last.png" || fail "convert could not crop $shot"
    moved=$(compare -metric AE "$work/plot-first.png" "$work/plot-last.png" null: 2>&1 | cut -d' ' -f1)
    [ "${moved:-0}" -gt 50 ] 2>/dev/null || fail "the plot did not move over three polls ($moved pixels changed)"
    grep -Eqi 'one point per poll' <<<"$(ocr "$shot" "$caption")" || fail "the caption does not read as the chart's"
    echo "$theme: $shot ($moved pixels of the plot changed)"

    e2e_stop
done
echo "ok"
