#!/usr/bin/env bash
# The program under Xvfb on a fresh configuration: the welcome page shows, a click on "Start the
# simulator" connects the simulator and opens its tab, and a real Modbus master reads it at
# 127.0.0.1:5020. The texts are read from the program's text dump, the logo from the screenshots.
#   welcome_e2e.sh <korvel-app> <output folder for the screenshots>
# The logo's point is the welcome page's layout in a 1280 x 800 window (WelcomePage.WholeWindowTestPoints
# checks it against the layout functions).
set -uo pipefail

app="$1"
out="$2"
logo_x=450 logo_y=264

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 150 "$@"
log=""
e2e_require xdotool import convert mbpoll

e2e_home "$work/home"
log="$XDG_DATA_HOME/korvel-app/logs/korvel-app.log"
ready="$work/ready"

KORVEL_APP_READY_FILE="$ready" "$app" >"$work/stdout" 2>"$work/stderr" &
pid=$!
e2e_wait_ready "$ready" "$work/stderr" 300

# The colour of one pixel of a screenshot, as "r,g,b".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }

# Nothing serves yet: the welcome page shows its logo where the layout puts it.
e2e_wait_text 'Start the simulator' || fail "the welcome page does not offer to start the simulator"
before="$out/welcome-before.png"
for _ in $(seq 30); do
    import -window "$win" "$before" || fail "no screenshot"
    background=$(pixel "$before" 5 612)
    logo=$(pixel "$before" "$logo_x" "$logo_y")
    [ "$logo" != "$background" ] && break
    sleep 0.1
done
[ "$logo" != "$background" ] || fail "no logo at $logo_x,$logo_y ($logo)"

# Nothing answers at the simulator's port before the click.
timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c 1 -1 -o 1 -p 5020 127.0.0.1 >/dev/null 2>&1 &&
    fail "something serves 127.0.0.1:5020 before the click"

e2e_click_text 'Start the simulator'

# A real Modbus master reads the simulator's holding registers, unit 10.
e2e_wait_simulator 4 75
grep -q "^\[1\]:" "$work/mbpoll" || fail "mbpoll printed no register: $(cat "$work/mbpoll")"

# The simulator's tab replaced the start page: its header says it runs, and the logo is gone.
e2e_wait_text 'Running' || fail "no simulator tab opened"
e2e_wait_gone 'Start the simulator' || fail "the welcome page still shows"
after="$out/welcome-after.png"
for _ in $(seq 25); do
    e2e_shot "$after"
    [ "$(pixel "$after" "$logo_x" "$logo_y")" != "$logo" ] && break
    sleep 0.2
done
[ "$(pixel "$after" "$logo_x" "$logo_y")" != "$logo" ] || fail "the welcome page's logo still shows (see $after)"

e2e_stop
echo "ok"
