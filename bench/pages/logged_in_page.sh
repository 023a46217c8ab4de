#!/usr/bin/env bash
# Pages per second for "/" of a logged-in session: 8 keep-alive connections (wrk) sharing one session.
# Usage: bench/pages/logged_in_page.sh [build/temberlo] [seconds]
set -euo pipefail
program=$(realpath "${1:-build/temberlo}")
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
station_pid=""
trap '[[ -n "$station_pid" ]] && kill "$station_pid" 2>/dev/null; rm -rf "$work"' EXIT
printf '[General]\nServerPort=0\n' >"$work/settings.ini"
TEMBERLO_ADMIN_PASSWORD=bench "$program" --headless --presenter simulated --data-dir "$work" >"$work/out" &
station_pid=$!
for _ in $(seq 100); do grep -q '^http://localhost:' "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's|^http://localhost:\([0-9]*\)$|\1|p' "$work/out" | head -1)
url="http://127.0.0.1:$port/"

curl -s -c "$work/jar" -b "$work/jar" -o /dev/null "$url"
curl -s -c "$work/jar" -b "$work/jar" -o "$work/home.html" --data 'func=authorize&user=admin&passw=bench' "$url"
grep -q '<title>HOME</title>' "$work/home.html" || { echo "login failed"; exit 1; }
cookie=$(sed 's/^#HttpOnly_//' "$work/jar" | awk '!/^#/ && NF >= 7 {printf "%s%s=%s", sep, $6, $7; sep="; "}')
curl -s -b "$cookie" -o "$work/page.html" "$url"
grep -q '<title>HOME</title>' "$work/page.html" || { echo "the session cookie did not keep the login"; exit 1; }
bytes=$(wc -c <"$work/page.html")

rate=$(wrk -t2 -c8 -d"${seconds}s" -H "Cookie: $cookie" "$url" | awk '/Requests\/sec/ {print $2}')
echo "bytes of the home page: $bytes"
echo "logged-in \"/\" with 8 keep-alive connections: $rate pages/s"
