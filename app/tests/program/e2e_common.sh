# Sourced by the end-to-end scripts that start the program under Xvfb. The sourcing script sets `out`
# (its output folder) before calling e2e_enter_xvfb, `log` to the program's log file once known, and
# may set `stage` to name what runs in failure messages.
e2e_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Runs the sourcing script again inside a fresh Xvfb display (xvfb-run picks a free one) with a fresh
# work folder, bounded to <seconds>, and exits with its status; inside that run it sets `work` and
# returns. e2e_enter_xvfb <seconds> <the script's arguments...>
e2e_enter_xvfb() {
    local seconds="$1"
    shift
    if [ -z "${KORVEL_E2E_INNER:-}" ]; then
        mkdir -p "$out"
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        # -noreset: every client here (the program, xdotool, import) connects anew, and a server
        # resetting after its last client left refuses connections for a moment.
        KORVEL_E2E_INNER=1 KORVEL_E2E_WORK="$work" timeout -k 5 "$seconds" \
            xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" bash "$0" "$@"
        exit $?
    fi
    work="$KORVEL_E2E_WORK"
    # Every program started from here writes what it shows there (see e2e_texts); it goes when the
    # program ends, so that the next one's is never mistaken for it.
    dump="$work/texts.json"
    export KORVEL_APP_TEXT_DUMP="$dump"
    pid=""
    # Whatever ends the run, the program goes with it.
    trap '[ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }' EXIT
}

# A home of its own under <folder>, with the XDG folders inside it: e2e_home <folder>.
e2e_home() {
    export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share"
    mkdir -p "$HOME"
}

# The engine tests' Modbus server (pymodbus) serving unit 1 over TCP on a free port of 127.0.0.1, never
# 5020; sets `server` to its process and `server_port` to its port once it accepts connections. Its
# output goes to <log>. The sourcing script kills `server` in its exit trap.
e2e_start_modbus_server() {
    local log="$1" script
    script="$(dirname "${BASH_SOURCE[0]}")/../../../korvel-engine/tests/peers/modbus_server.py"
    [ -f "$script" ] || fail "no Modbus server script at $script"
    /usr/bin/python3 -c 'import pymodbus' 2>/dev/null || fail "pymodbus is not installed (Debian package python3-pymodbus)"
    server_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') ||
        fail "no free port"
    /usr/bin/python3 "$script" tcp "$server_port" 1 >"$log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $server_port), 1).close()" 2>/dev/null &&
            return 0
        kill -0 "$server" 2>/dev/null || fail "the Modbus server ended: $(cat "$log")"
        sleep 0.1
    done
    fail "the Modbus server does not accept connections on $server_port"
}
e2e_stop_modbus_server() {
    kill -TERM "$server"
    wait "$server" 2>/dev/null
    server=""
}

fail() {
    echo "FAIL: ${stage:+$stage: }$*" >&2
    if [ -n "${log:-}" ] && [ -f "$log" ]; then
        echo "--- log" >&2
        cat "$log" >&2
    fi
    exit 1
}

# e2e_require <command...>: each must be installed.
e2e_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# Waits for the program `pid` to write "ready" into <ready file>, for at most <tries> tenths of a
# second; <stderr file> is shown when it ends first. Then sets `win` to its window.
e2e_wait_ready() {
    local ready="$1" stderr="$2" tries="$3"
    for _ in $(seq "$tries"); do
        [ -s "$ready" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$stderr")"
        sleep 0.1
    done
    [ "$(cat "$ready" 2>/dev/null)" = "ready" ] || fail "no ready file"
    win=$(xdotool search --sync --onlyvisible --name '^Korvel$' 2>/dev/null | head -n 1)
    [ -n "$win" ] || fail "no window named Korvel"
}

# Ends the program `pid` with a termination signal and waits for it; fails when it is still there after
# 15 s or ends with another status than 0.
e2e_stop() {
    kill -TERM "$pid"
    e2e_wait_exit
}

# Asks the window <id> to close as a window manager's close button does (WM_DELETE_WINDOW); the program
# decides what follows.
e2e_close_window() {
    /usr/bin/python3 - "$1" <<'PY' || fail "could not ask the window to close"
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("no display")
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
if not x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e)):
    sys.exit("XSendEvent failed")
x.XFlush(d)
x.XCloseDisplay(d)
PY
}

# Waits for the program `pid` to end by itself, for at most 15 s, with status 0.
e2e_wait_exit() {
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    local rc=0
    wait "$pid" || rc=$?
    pid=""
    rm -f "$dump"
    [ "$rc" = 0 ] || fail "exit status $rc"
}

# Waits until a real Modbus master reads holding registers 1..<count> of unit 10 at 127.0.0.1:5020,
# for at most <tries> attempts; what it printed is left in $work/mbpoll.
e2e_wait_simulator() {
    local count="$1" tries="$2"
    for _ in $(seq "$tries"); do
        timeout 5 mbpoll -m tcp -a 10 -t 4 -r 1 -c "$count" -1 -o 1 -p 5020 127.0.0.1 >"$work/mbpoll" 2>&1 &&
            return 0
        sleep 0.2
    done
    fail "mbpoll could not read the simulator: $(cat "$work/mbpoll")"
}

# Input goes through XTEST: a click sent to the window is a synthetic event the toolkit ignores. A press
# and its release fall in separate frames, since one frame sees only where a key or button ends up.
click() {
    xdotool mousemove --window "$win" "$1" "$2" || fail "xdotool could not move the pointer"
    sleep 0.3
    xdotool mousedown 1 || fail "xdotool could not press"
    sleep 0.3
    xdotool mouseup 1 || fail "xdotool could not release"
    sleep 0.2
}
# Answers the desktop's save dialog titled <title> (zenity here, as no portal answers on this display)
# with <path>, typed into its name field the way a person would, and waits until the dialog is gone.
e2e_answer_save_dialog() {
    local title="$1" path="$2" dialog="" _
    for _ in $(seq 300); do
        dialog=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "no save dialog \"$title\" came up"
    # The name field has the focus when the dialog opens; without a window manager the dialog gets the
    # keyboard only when given it.
    for _ in $(seq 100); do
        xdotool windowfocus --sync "$dialog" 2>/dev/null && break
        sleep 0.1
    done
    press ctrl+a
    xdotool type --delay 30 "$path" || fail "xdotool could not type into the save dialog"
    press Return
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the save dialog \"$title\" stayed open"
}
# A chord ("ctrl+k") goes down the way a hand presses it: the modifiers first, each in its own event,
# then the key; xdotool's own chord sends them at once, and a loaded program can then see the key alone.
press() {
    local keys mods=() key m i
    IFS='+' read -ra keys <<<"$1"
    key="${keys[${#keys[@]}-1]}"
    mods=("${keys[@]:0:${#keys[@]}-1}")
    for m in "${mods[@]}"; do
        xdotool keydown "$m" || fail "xdotool could not press $m"
        sleep 0.1
    done
    xdotool keydown "$key" || fail "xdotool could not press $1"
    sleep 0.3
    xdotool keyup "$key" || fail "xdotool could not release $1"
    sleep 0.1
    for ((i = ${#mods[@]} - 1; i >= 0; i--)); do
        xdotool keyup "${mods[$i]}" || fail "xdotool could not release ${mods[$i]}"
        sleep 0.1
    done
    sleep 0.1
}

# What the program shows is read from its text dump (e2e_texts.py): every program a script starts inside
# e2e_enter_xvfb writes the texts and items of each frame it shows to `dump`. Texts are found in the
# dump's lines (runs side by side, joined), [region] is WxH+X+Y in window pixels, [timeout] in seconds.
# The system's Python: a version manager's shim found first on the PATH can cost seconds a call on a
# loaded machine, longer than some texts stay on the screen.
e2e_texts() { /usr/bin/python3 "$e2e_dir/e2e_texts.py" "$dump" "$@"; }
# e2e_wait_text <text> [timeout] [region]: waits until a line shows <text>.
e2e_wait_text() { e2e_texts wait --timeout "${2:-30}" ${3:+--in "$3"} -- "$1"; }
# e2e_wait_match <regex> [timeout] [region]: waits until a line matches <regex> (Python's syntax).
e2e_wait_match() { e2e_texts wait --timeout "${2:-30}" ${3:+--in "$3"} --regex -- "$1"; }
# e2e_wait_gone <text> [timeout] [region]: waits until no line shows <text>, and fails on a frame (or a
# region) with no text at all.
e2e_wait_gone() { e2e_texts wait --timeout "${2:-30}" ${3:+--in "$3"} --gone -- "$1"; }
# e2e_text_present <text> [region], e2e_text_absent <text> [region]: in the latest frame, no waiting; an
# absence fails on a missing dump, and on a frame (or a region) with no text at all.
e2e_text_present() { e2e_texts check ${2:+--in "$2"} -- "$1"; }
e2e_text_absent() { e2e_texts check ${2:+--in "$2"} --gone -- "$1"; }
# e2e_match_absent <regex> [region]: as e2e_text_absent, for a regular expression.
e2e_match_absent() { e2e_texts check ${2:+--in "$2"} --gone --regex -- "$1"; }
# e2e_text_rect <text> [region]: "x y w h" of the runs that show it; e2e_text_color <text> [region]:
# "#RRGGBB alpha" of its first run. Both wait for it as e2e_wait_text does.
e2e_text_rect() { e2e_texts rect ${2:+--in "$2"} -- "$1"; }
e2e_text_color() { e2e_texts color ${2:+--in "$2"} -- "$1"; }
# e2e_lines [region]: the latest frame's lines of text.
e2e_lines() { e2e_texts lines ${1:+--in "$1"}; }
# e2e_click_text <text> [region]: waits for <text> and clicks the centre of the runs that show it.
e2e_click_text() {
    local at
    at=$(e2e_texts centre ${2:+--in "$2"} -- "$1") || fail "no \"$1\" to click"
    # shellcheck disable=SC2086
    click $at
}
# e2e_click_item <label> [region]: waits for the interactive item with this label (its centre inside
# [region]) and clicks its centre.
e2e_click_item() {
    local at
    at=$(e2e_texts item ${2:+--in "$2"} -- "$1") || fail "no item \"$1\" to click"
    # shellcheck disable=SC2086
    click $at
}
# e2e_resize <width> <height>: resizes the window and waits until a frame of that size is on the screen,
# so that no place is read from a frame of the old size.
e2e_resize() {
    xdotool windowsize --sync "$win" "$1" "$2" || fail "the window was not resized"
    e2e_texts size "$1" "$2" || fail "no frame of $1 x $2 was shown"
}
# A screenshot of the window into <png>, for a person to look at.
e2e_shot() { import -window "$win" "$1" || fail "no screenshot"; }
# Screenshots the window into <png> once two screenshots in a row are the same, for at most about 10 s.
settled_shot() {
    local png="$1" prev="$work/prev.png"
    import -window "$win" "$prev" || fail "no screenshot"
    for _ in $(seq 100); do
        sleep 0.1
        import -window "$win" "$png" || fail "no screenshot"
        [ "$(compare -metric AE "$prev" "$png" null: 2>&1)" = "0" ] && return 0
        cp "$png" "$prev"
    done
    fail "the window never settled"
}
