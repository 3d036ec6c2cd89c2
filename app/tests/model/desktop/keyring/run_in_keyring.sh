#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring. HOME and the
# runtime folder point into a throw-away folder, so the user's own keyring is never touched.
# Every step is bounded in time, and the keyring daemon is stopped before the session ends.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/korvel-keyring-XXXXXX") || exit 1
trap 'rm -rf "$base"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$base/home" "$base/run"
chmod 700 "$base/run"
export HOME="$base/home" XDG_RUNTIME_DIR="$base/run"
export XDG_DATA_HOME="$base/home/.local/share" XDG_CONFIG_HOME="$base/home/.config" XDG_CACHE_HOME="$base/home/.cache"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
timeout -k 5 "${KORVEL_KEYRING_TIMEOUT:-90}" dbus-run-session -- sh -c '
  printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/keyring.log" 2>&1 &
  kpid=$!
  i=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 $kpid 2>/dev/null; then
      echo "gnome-keyring-daemon did not start:" >&2
      cat "$HOME/keyring.log" >&2
      kill $kpid 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
  KORVEL_PRIVATE_KEYRING=1 "$@"
  rc=$?
  kill $kpid 2>/dev/null
  wait $kpid 2>/dev/null
  exit $rc' sh "$@"
