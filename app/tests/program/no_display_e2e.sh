#!/usr/bin/env bash
# Without a display the program refuses to start instead of running unseen: exit status 1, an error on
# standard error, and no folder or ready file made in a fresh home.
#   no_display_e2e.sh <korvel-app>
set -uo pipefail

app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 0700 "$work/run"

rc=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_CONFIG_HOME -u XDG_DATA_HOME \
    -u KORVEL_APP_FIXTURE -u KORVEL_APP_SCRIPT -u KORVEL_APP_SMOKE_MODE \
    HOME="$work/home" XDG_RUNTIME_DIR="$work/run" KORVEL_APP_READY_FILE="$work/ready" \
    timeout -k 5 30 "$app" >"$work/stdout" 2>"$work/stderr" </dev/null || rc=$?

fail() { echo "FAIL: $*" >&2; echo "--- stderr" >&2; cat "$work/stderr" >&2; exit 1; }
[ "$rc" = 1 ] || fail "exit status $rc, expected 1"
grep -q "^Error: " "$work/stderr" || fail "no error on standard error"
[ ! -e "$work/home/.config/korvel-app" ] || fail "the configuration folder was created"
[ ! -e "$work/home/.local/share/korvel-app" ] || fail "the data folder was created"
[ ! -e "$work/ready" ] || fail "the ready file was written"
echo "no display: exit 1 with: $(head -n 1 "$work/stderr")"
