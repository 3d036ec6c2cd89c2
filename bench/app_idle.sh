#!/usr/bin/env bash
# Starts the program under Xvfb with fresh home folders, waits for its ready file and reports the time
# to the first frame and the CPU it used over 5 idle seconds. Reports only; asserts nothing.
#   bench/app_idle.sh <korvel-app>
set -uo pipefail
app="${1:-build/release/app/korvel-app}"
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }

if [ -z "${KORVEL_BENCH_INNER:-}" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    KORVEL_BENCH_INNER=1 KORVEL_BENCH_WORK="$work" timeout -k 5 60 \
        xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$app"
    exit $?
fi

work="$KORVEL_BENCH_WORK"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
tick=$(getconf CLK_TCK)
start=$(date +%s%N)
KORVEL_APP_SMOKE_MODE=idle KORVEL_APP_READY_FILE="$work/ready" "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
for _ in $(seq 300); do
    [ -s "$work/ready" ] && break
    sleep 0.01
done
[ -s "$work/ready" ] || { echo "no ready file" >&2; exit 1; }
first=$(( ($(date +%s%N) - start) / 1000000 ))
sleep 1  # let start-up work settle
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
c0=$(cpu)
sleep 5
c1=$(cpu)
echo "time to first frame: ${first} ms"
awk -v d=$((c1 - c0)) -v t="$tick" 'BEGIN { printf "CPU over 5 idle seconds: %.2f s (%.1f %%)\n", d / t, 100 * d / t / 5 }'
