#!/usr/bin/env bash
# Starts the program under Xvfb with fresh home folders and reports, for each case, the time to the
# first frame and the CPU the program used:
#   idle: the first-run home, polling off, over 5 seconds: its first start ("cold") and the next ones
#         ("again", the median of three starts);
#   live: two saved TCP connections polling at 1 s against two Modbus servers on free 127.0.0.1
#         ports, over 10 seconds;
#   large: 32 saved TCP connections, each with a unit on a map of its own of 5,000 registers, polling
#          off (the servers are not asked: time to the first frame with the maps to load, the median of
#          three starts after the one whose CPU is measured).
# For the live case it also reports the frames put on the screen and the share of their pixels that
# were rendered (a frame is rendered only where it differs from the one on screen).
#   floor: when the bare-window program (bench/window_floor) is given, its time to the first frame, the
#          median of three starts: what opening a GL window costs on this display before the program
#          does anything of its own. Each case's time is then also printed against it.
# Reports only; asserts nothing.
#   bench/app_idle.sh <korvel-app> [<window_floor>]
set -uo pipefail
app="${1:-build/release/app/korvel-app}"
floor_app="${2:-}"
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -z "$floor_app" ] || [ -x "$floor_app" ] || { echo "no program at $floor_app" >&2; exit 1; }

if [ -z "${KORVEL_BENCH_INNER:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    KORVEL_BENCH_INNER=1 KORVEL_BENCH_WORK="$work" timeout -k 5 150 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" bash "$0" "$app" "$floor_app"
    exit $?
fi

work="$KORVEL_BENCH_WORK"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
tick=$(getconf CLK_TCK)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap cleanup EXIT

cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts the program with the given environment, waits for its ready file and sets `pid` and `first`
# (milliseconds from the start to the end of the first frame).
start_app() {
    local ready="$work/ready.$1" start program="${program:-$app}"
    shift
    start=$(date +%s%N)
    env "$@" KORVEL_APP_READY_FILE="$ready" "$program" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 500); do
        [ -s "$ready" ] && break
        sleep 0.01
    done
    [ -s "$ready" ] || { echo "no ready file" >&2; exit 1; }
    first=$(( ($(date +%s%N) - start) / 1000000 ))
}

# CPU seconds and percent of one core that `pid` used over `$1` seconds.
measure() {
    local c0 c1
    c0=$(cpu "$pid")
    sleep "$1"
    c1=$(cpu "$pid")
    awk -v d=$((c1 - c0)) -v t="$tick" -v s="$1" 'BEGIN { printf "%.2f s (%.1f %%)", d / t, 100 * d / t / s }'
}

stop_app() {
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# The frames the program put on the screen and the share of their pixels it rendered, from the counts
# it writes when it ends (nothing from a program that does not write them).
frame_share() {
    [ -s "$1" ] || { echo "no frame counts"; return; }
    awk '{ v[$1] = $2 } END {
        printf "%d frames, %.1f %% of their pixels rendered", v["frames"],
               (v["frame_pixels"] > 0 ? 100 * v["rendered_pixels"] / v["frame_pixels"] : 0) }' "$1"
}

# The program's time against the floor's, when there is one: "<ms> (floor + <ms>, <ratio> x floor)".
floor=""
against_floor() {
    if [ -n "$floor" ]; then
        echo "$1 ms (floor + $(($1 - floor)) ms, $(awk -v a="$1" -v f="$floor" 'BEGIN { printf "%.2f", a / f }') x floor)"
    else
        echo "$1 ms"
    fi
}

# Starts and stops the program three times with the given environment; sets `first` to the median time
# to the first frame and `firsts` to the three. A single start moves by tens of milliseconds on a shared
# machine.
median_of_three() {
    local name="$1" times=() i
    shift
    for i in 1 2 3; do
        start_app "$name$i" "$@"
        times+=("$first")
        stop_app
    done
    first=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
    firsts="${times[*]}"
}

if [ -n "$floor_app" ]; then
    program="$floor_app" median_of_three floor
    floor=$first
    echo "floor: time to first frame of a bare GL window: ${floor} ms ($firsts)"
fi

# Idle: the first run writes the sample maps and the default connections; nothing connects.
start_app idle KORVEL_APP_SMOKE_MODE=idle
sleep 1  # let start-up work settle
idle_cpu=$(measure 5)
echo "idle: time to first frame (cold): $(against_floor "$first")"
echo "idle: CPU over 5 seconds: $idle_cpu"
stop_app
median_of_three idle-again KORVEL_APP_SMOKE_MODE=idle
echo "idle: time to first frame (again), median of three: $(against_floor "$first") ($firsts)"

# Two Modbus TCP servers answering every address of unit 10 with zeros, each on a free port; the
# ports are chosen here and never the simulator's 5020.
ports=()
for i in 1 2; do
    port=$(/usr/bin/python3 - <<'PY'
import socket
while True:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    if p != 5020:
        print(p)
        break
PY
) || { echo "no free port" >&2; exit 1; }
    /usr/bin/python3 - "$port" >"$work/server$i.log" 2>&1 <<'PY' &
import logging, sys
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
logging.basicConfig(level=logging.CRITICAL)
block = lambda v: ModbusSequentialDataBlock(0, [v] * 65536)
slave = ModbusSlaveContext(co=block(False), di=block(False), hr=block(0), ir=block(0), zero_mode=True)
StartTcpServer(context=ModbusServerContext(slaves={10: slave}, single=False),
               address=("127.0.0.1", int(sys.argv[1])), ignore_missing_slaves=True)
PY
    pids+=("$!")
    ports+=("$port")
done
for port in "${ports[@]}"; do
    for _ in $(seq 500); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.01
    done
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "no Modbus server on $port" >&2; exit 1; }
done

# Live: the home of the idle run, its connections replaced by two clients of those servers.
/usr/bin/python3 - "$XDG_CONFIG_HOME/korvel-app/connections.json" "${ports[@]}" <<'PY' ||
import json, sys
path, ports = sys.argv[1], sys.argv[2:]
conns = [{
    "id": f"bench-{i + 1}", "name": f"Bench {i + 1}", "site": "Bench", "color": "#1E9AA6",
    "transport": {"type": "tcp", "host": "127.0.0.1", "port": int(p)},
    "timeout_ms": 300, "interval_ms": 1000, "live_plant": False, "read_only": False, "readback": True,
    "allow_broadcast": False, "max_per_read": 64, "retries": 0, "notation": "protocol",
    "devices": [{"unit": 10, "name": "Cold room controller",
                 "map_file": "cold-room-controller.korvelmap.json", "enabled": True}],
} for i, p in enumerate(ports)]
json.dump(conns, open(path, "w"), indent=2)
PY
    { echo "connections not written" >&2; exit 1; }
start_app live KORVEL_APP_SMOKE_MODE=live KORVEL_APP_FRAME_STATS="$work/frames.live"
sleep 2  # connect and settle
live_cpu=$(measure 10)
echo "live: time to first frame: $(against_floor "$first")"
echo "live: CPU over 10 seconds, two connections polling at 1 s: $live_cpu"
stop_app
echo "live: frames over the whole run: $(frame_share "$work/frames.live")"

# Large: the live home with 32 connections on 5,000-register maps; nothing answers on their ports.
/usr/bin/python3 - "$XDG_CONFIG_HOME/korvel-app/connections.json" "$XDG_DATA_HOME/korvel-app/maps" <<'PY' ||
import json, os, sys
path, maps = sys.argv[1], sys.argv[2]
conns = []
for i in range(32):
    regs = [{"address": a, "name": f"r{a}", "label": f"Register {a}", "type": "int16",
             "scale": {"mul": 0.1}, "unit": "°C"} for a in range(5000)]
    name = f"bench-large-{i + 1}.korvelmap.json"
    with open(os.path.join(maps, name), "w") as f:
        json.dump({"schema": 1, "title": f"Large {i + 1}", "category": "Bench", "address_base": 0,
                   "registers": regs}, f)
    conns.append({
        "id": f"large-{i + 1}", "name": f"Large {i + 1}", "site": "Bench", "color": "#1E9AA6",
        "transport": {"type": "tcp", "host": "127.0.0.1", "port": 1},
        "timeout_ms": 300, "interval_ms": 1000, "live_plant": False, "read_only": False,
        "readback": True, "allow_broadcast": False, "max_per_read": 64, "retries": 0,
        "notation": "protocol",
        "devices": [{"unit": 1, "name": f"Unit {i + 1}", "map_file": name, "enabled": True}],
    })
json.dump(conns, open(path, "w"), indent=2)
PY
    { echo "large connections not written" >&2; exit 1; }
start_app large KORVEL_APP_SMOKE_MODE=idle
sleep 2
large_cpu=$(measure 5)
stop_app
median_of_three large-again KORVEL_APP_SMOKE_MODE=idle
echo "large: time to first frame, 32 connections on 5,000-register maps, median of three: $(against_floor "$first") ($firsts)"
echo "large: CPU over 5 seconds: $large_cpu"
