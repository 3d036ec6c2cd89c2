#!/usr/bin/env bash
# Starts the program under Xvfb with a fresh home folder, polling 32 Modbus TCP servers on free 127.0.0.1
# ports, each with 5,000 holding registers, every 100 ms (40 reads of 125 registers per unit and cycle).
# Runs twice: first against libmodbus servers (the polling program alone is measured), then against a
# second copy of the program serving 32 simulators with a map of 5,000 holding registers. Reports, over
# 10 seconds, the CPU of the serving and the polling program, of the polling window's thread alone, the
# requests sent against the ideal rate (32 x 40 every 100 ms), and the share of the polling program's
# frame pixels it rendered. Reports only; asserts nothing.
#   bench/app_many.sh <korvel-app> [<korvel_bench_servers>]
set -uo pipefail
app="${1:-build/release/app/korvel-app}"
servers_bin="${2:-$(dirname "$app")/../bench/korvel_bench_servers}"
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -x "$servers_bin" ] || { echo "no servers program at $servers_bin" >&2; exit 1; }
conns=32
registers=5000
interval_ms=100

if [ -z "${KORVEL_BENCH_INNER:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    KORVEL_BENCH_INNER=1 KORVEL_BENCH_WORK="$work" timeout -k 5 120 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" bash "$0" "$app" "$servers_bin"
    exit $?
fi

work="$KORVEL_BENCH_WORK"
tick=$(getconf CLK_TCK)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT

# Writes a home for one copy of the program: its map and its connections, given as JSON by `$2`.
make_home() {
    local home="$work/$1"
    mkdir -p "$home/.config/korvel-app" "$home/.local/share/korvel-app/maps"
    /usr/bin/python3 - "$home/.local/share/korvel-app/maps/many.korvelmap.json" "$registers" <<'PY'
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
regs = [{"address": i, "name": f"r{i}", "type": "uint16", "writable": True} for i in range(n)]
json.dump({"title": "Many", "max_per_read": 125, "registers": regs}, open(path, "w"))
PY
    printf '%s' "$2" >"$home/.config/korvel-app/connections.json"
}

# Starts the copy of the program whose home is `$1` and waits for its first frame; sets `pid`.
start_app() {
    local home="$work/$1" ready="$work/ready.$1"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        KORVEL_APP_FRAME_STATS="$work/frames.$1" KORVEL_APP_SMOKE_MODE=live KORVEL_APP_READY_FILE="$ready" \
        "$app" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 1000); do
        [ -s "$ready" ] && return 0
        sleep 0.01
    done
    echo "no ready file for $1" >&2
    exit 1
}

profiles() {
    /usr/bin/python3 - "$1" "$interval_ms" $ports <<'PY'
import json, sys
kind, interval, ports = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
out = []
for i, p in enumerate(ports):
    if kind == "sim":
        transport = {"type": "simulator", "map_file": "many.korvelmap.json", "unit": 1,
                     "tcp_bind": f"127.0.0.1:{p}", "rtu": False, "line": None}
    else:
        transport = {"type": "tcp", "host": "127.0.0.1", "port": int(p)}
    out.append({
        "id": f"{kind}-{i + 1}", "name": f"{kind} {i + 1}", "site": "Many", "color": "#1E9AA6",
        "transport": transport, "timeout_ms": 1000, "interval_ms": interval, "live_plant": False,
        "read_only": False, "readback": True, "allow_broadcast": False, "max_per_read": 125,
        "retries": 0, "notation": "protocol",
        "devices": [{"unit": 1, "name": "Many", "map_file": "many.korvelmap.json", "enabled": True}],
    })
print(json.dumps(out, indent=1))
PY
}

# Requests sent: the data segments of the polling program's sockets to the servers' ports.
requests() {
    local filter="" port
    for port in $ports; do filter="$filter or dport = :$port"; done
    ss -tinH "( ${filter# or } )" 2>/dev/null | awk '
        { for (i = 1; i <= NF; ++i) if ($i ~ /^data_segs_out:/) { split($i, a, ":"); n += a[2] } }
        END { print n + 0 }'
}
cpu() { awk '{ print $14 + $15 }' "$1"; }

# Waits until every server port accepts a connection.
wait_ports() {
    local port
    for port in $ports; do
        for _ in $(seq 1000); do
            (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
            sleep 0.01
        done
    done
}

# Polls the servers whose ports are in `ports` and whose process is `server` with a fresh copy of the
# program, whose home is named by `$1`, and reports.
measure() {
    make_home "$1" "$(profiles tcp)"
    start_app "$1"
    local client=$pid
    sleep 3  # connect, load and settle
    local seconds=${KORVEL_BENCH_SECONDS:-10}
    local s0 p0 w0 r0 s1 p1 w1 r1
    s0=$(cpu "/proc/$server/stat")
    p0=$(cpu "/proc/$client/stat")
    w0=$(cpu "/proc/$client/task/$client/stat")
    r0=$(requests)
    sleep "$seconds"
    s1=$(cpu "/proc/$server/stat")
    p1=$(cpu "/proc/$client/stat")
    w1=$(cpu "/proc/$client/task/$client/stat")
    r1=$(requests)
    kill -TERM "$client" 2>/dev/null
    wait "$client" 2>/dev/null
    awk -v q=$((s1 - s0)) -v p=$((p1 - p0)) -v w=$((w1 - w0)) -v r=$((r1 - r0)) -v t="$tick" -v s="$seconds" \
        -v c="$conns" -v n="$registers" -v ms="$interval_ms" 'BEGIN {
        ideal = c * int((n + 124) / 125) * 1000 / ms
        printf "  serving program: %.1f %% of a core\n", 100 * q / t / s
        printf "  polling program: %.1f %% of a core\n", 100 * p / t / s
        printf "  polling window thread: %.1f %% of a core\n", 100 * w / t / s
        printf "  requests: %.0f per second, ideal %.0f (%.1f %%)\n", r / s, ideal, 100 * r / s / ideal
    }'
    if [ -s "$work/frames.$1" ]; then
        awk '{ v[$1] = $2 } END {
            printf "  polling program: %d frames built, %d shown, %.1f %% of their pixels rendered\n",
                   v["updates"], v["frames"], (v["frame_pixels"] > 0 ? 100 * v["rendered_pixels"] / v["frame_pixels"] : 0) }' "$work/frames.$1"
    fi
}

echo "polling 32 libmodbus servers:"
ports=$("$servers_bin" "$conns" "$registers" > "$work/ports" & echo $! > "$work/servers.pid"
        for _ in $(seq 1000); do [ -s "$work/ports" ] && break; sleep 0.01; done; cat "$work/ports")
server=$(cat "$work/servers.pid")
pids+=("$server")
[ -n "$ports" ] || { echo "no libmodbus servers" >&2; exit 1; }
wait_ports
measure clients-libmodbus
kill -TERM "$server" 2>/dev/null

echo "polling 32 simulators of a second copy of the program:"
ports=$(/usr/bin/python3 - "$conns" <<'PY'
import socket, sys
held, ports = [], []
while len(ports) < int(sys.argv[1]):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    held.append(s)
    if p != 5020:
        ports.append(p)
print(" ".join(map(str, ports)))
PY
) || { echo "no free ports" >&2; exit 1; }

make_home servers "$(profiles sim)"
start_app servers
server=$pid
wait_ports
measure clients-program
