#!/usr/bin/env bash
# The program under Xvfb with a FIFO where its font cache belongs: the window still appears and the
# cache is left as it is (the program carries its atlas). SIGTERM and SIGINT end the program promptly
# at any stage of its start: at once, once the window is on the screen, once it is ready.
#   startup_signals_e2e.sh <korvel-app> <output folder>
set -uo pipefail

app="$1"
out="$2"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=e2e_common.sh
. "$here/e2e_common.sh"
e2e_enter_xvfb 200 "$@"
e2e_require xdotool

e2e_home "$work/home"
export XDG_CACHE_HOME="$HOME/.cache"
cache="$XDG_CACHE_HOME/korvel"
mkdir -p "$cache" "$work/tmp"
mkfifo "$cache/font-atlas.bin" || fail "mkfifo"

# Starts the program with the demo world (no engine, no port); sets `pid`, `ready` and `log`. A shell
# starts background commands with SIGINT ignored, and the program keeps an ignored signal ignored: env
# gives it the default back.
start() {
    ready="$work/ready.$1"
    log="$work/stderr.$1"
    rm -f "$ready"
    KORVEL_APP_FIXTURE=1 TMPDIR="$work/tmp" KORVEL_APP_READY_FILE="$ready" \
        env --default-signal=INT "$app" >"$work/stdout.$1" 2>"$log" &
    pid=$!
}

# Waits until the started process is the program itself, for at most 10 s. Before that it is still the
# shell's child or env, and a signal caught by the shell between its fork and its exec is lost.
wait_exec() {
    local exe
    exe="$(readlink -f "$app")"
    for _ in $(seq 10000); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before it started"
        sleep 0.001
    done
    fail "the program was not started after 10 s"
}

# Waits for the window named Korvel to be on the screen, for at most 60 s.
wait_window() {
    for _ in $(seq 1200); do
        xdotool search --onlyvisible --name '^Korvel$' >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.05
    done
    fail "no window after 60 s"
}

# Sends <signal> and waits for the program to end, for at most 15 s; its status must be one of the
# given ones.
signal_and_wait() {
    local sig="$1" rc=0 s
    shift
    kill -"$sig" "$pid" 2>/dev/null
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && fail "still running 15 s after SIG$sig"
    # (bash may note that a child ended before it was recorded; its status is kept all the same)
    wait "$pid" 2>/dev/null || rc=$?
    pid=""
    for s in "$@"; do [ "$rc" = "$s" ] && return 0; done
    fail "exit status $rc after SIG$sig, expected one of: $*"
}

stage="FIFO at the font cache"
start fifo
e2e_wait_ready "$ready" "$log" 600
[ -p "$cache/font-atlas.bin" ] || fail "the FIFO at the font cache was replaced"
[ "$(ls -A "$cache")" = "font-atlas.bin" ] || fail "the cache folder holds: $(ls -A "$cache")"
stage="SIGTERM when ready"
signal_and_wait TERM 0
echo "FIFO at the font cache: the window appeared, the FIFO is untouched"

# During the start a signal ends the program at once (128 + its number); once the loop runs it ends
# the program as closing does (0). A signal sent as the window appears may find either.
while read -r when sig statuses; do
    stage="SIG$sig $when"
    start "$when-$sig"
    case "$when" in
        at-once) wait_exec ;;
        window-shown) wait_window ;;
        ready) e2e_wait_ready "$ready" "$log" 600 ;;
    esac
    # shellcheck disable=SC2086  # a list of statuses
    signal_and_wait "$sig" $statuses
    echo "$stage: ended"
done <<'CASES'
at-once TERM 143
window-shown TERM 143 0
window-shown INT 130 0
ready INT 0
CASES
[ -p "$cache/font-atlas.bin" ] || fail "the FIFO at the font cache was replaced"
echo "ok"
