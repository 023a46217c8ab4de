#!/usr/bin/env bash
# Requests per second for "/styles.css" with keep-alive (64 connections, wrk) from the station and from
# nginx serving the same bytes on the same machine in the same run, plus the 304 path, and the idle
# memory of the headless program. Usage: bench/http/static_asset.sh [build/temberlo] [seconds]
set -euo pipefail
program=$(realpath "${1:-build/temberlo}")
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
command -v nginx >/dev/null || { echo "nginx is missing (apt-get install nginx-light)"; exit 1; }

work=$(mktemp -d)
trap 'kill $station_pid $nginx_pid 2>/dev/null || true; rm -rf "$work"' EXIT
printf '[General]\nServerPort=0\n' >"$work/settings.ini"
TEMBERLO_ADMIN_PASSWORD=bench "$program" --headless --presenter simulated --data-dir "$work" >"$work/out" &
station_pid=$!
for _ in $(seq 50); do grep -q '^http://localhost:' "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's|^http://localhost:\([0-9]*\)$|\1|p' "$work/out" | head -1)
sleep 1
rss_idle=$(awk '/VmRSS/ {print $2}' /proc/$station_pid/status)

mkdir -p "$work/www"
curl -s "http://127.0.0.1:$port/styles.css" -o "$work/www/styles.css"
nginx_port=$((port + 1))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server { listen 127.0.0.1:$nginx_port; root $work/www; location / { add_header Cache-Control public; } }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
sleep 1

stamp=$(curl -sI "http://127.0.0.1:$port/styles.css" | sed -n 's/^Last-Modified: //Ip' | tr -d '\r')
rate() { wrk -t2 -c64 -d"${seconds}s" "$@" | awk '/Requests\/sec/ {print $2}'; }
station=$(rate "http://127.0.0.1:$port/styles.css")
nginx_rate=$(rate "http://127.0.0.1:$nginx_port/styles.css")
station_304=$(rate -H "If-Modified-Since: $stamp" "http://127.0.0.1:$port/styles.css")
echo "bytes of styles.css: $(stat -c %s "$work/www/styles.css")"
echo "station  /styles.css 200: $station req/s"
echo "nginx    /styles.css 200: $nginx_rate req/s"
echo "station  /styles.css 304: $station_304 req/s"
echo "ratio station/nginx: $(awk -v a="$station" -v b="$nginx_rate" 'BEGIN {printf "%.2f", a/b}')"
echo "idle RSS: $rss_idle kB"
