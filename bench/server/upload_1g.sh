#!/usr/bin/env bash
# A 1 GiB upload over loopback with curl: the station's "/upload_file" against nginx storing the same
# body with client_body_in_file_only, alternately in the same run, and the station's resident memory
# during the upload (VmRSS sampled every 20 ms, and the peak VmHWM).
# Usage: bench/server/upload_1g.sh [build/temberlo] [MiB] [rounds] [scratch folder]
# The scratch folder (default: a new folder in /tmp) holds the source file, the station's data and
# temporary folders and nginx's body files; it needs about three times the file size free.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
program=$(realpath "${1:-build/temberlo}")
mib=${2:-1024}
rounds=${3:-3}
scratch=${4:-/tmp}
command -v nginx >/dev/null || { echo "nginx is missing (apt-get install nginx-light)"; exit 1; }
free_kib=$(df -k --output=avail "$scratch" | tail -1)
((free_kib > mib * 1024 * 3)) || { echo "not enough space in $scratch"; exit 1; }
work=$(mktemp -d -p "$scratch")
station_pid=""
nginx_pid=""
trap 'stop_station; [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null; cat "$work/nginx-error.log" 2>/dev/null | tail -3; rm -rf "$work"' EXIT
source "$here/common.sh"

head -c "$((mib * 1024 * 1024))" /dev/urandom >"$work/source.bin"
mkdir -p "$work/tmp" "$work/nginx-body"
start_station "$program" "TMPDIR=$work/tmp"
cookie=$(login admin bench)
# The session id renewed at login remembers no password check yet: its first request runs argon2id
# (64 MiB). Make that happen now, so that the memory figures below belong to the upload alone.
call "$cookie" "func=GetCurrPresRec" >/dev/null

nginx_port=$((port + 1))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
user $(id -un) $(id -gn);
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx-body;
  server {
    listen 127.0.0.1:$nginx_port;
    # The body is read into a file that stays there; the request then goes on without the body to a
    # second server block that only answers, so nothing but storing the body is measured.
    location /upload {
      client_body_in_file_only on;
      client_max_body_size 0;
      proxy_pass_request_body off;
      proxy_set_header Content-Length "";
      proxy_pass http://127.0.0.1:$((nginx_port + 1))/done;
    }
  }
  server { listen 127.0.0.1:$((nginx_port + 1)); location /done { return 200 "Ok"; } }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
sleep 1
nginx_worker=$(ps --ppid "$nginx_pid" -o pid= | head -1 | tr -d ' ')
# CPU time (user + system, all threads) of a process in milliseconds: steadier than wall time on a
# loaded machine.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }

# curl waits a second for "100 Continue" before a large body unless told not to expect it.
timed() { curl -s -H 'Expect:' -o "$work/answer" -w '%{time_total} %{speed_upload}\n' "$@"; }
sample_rss() {
  local peak=0 rss
  while kill -0 "$station_pid" 2>/dev/null && [[ ! -e "$work/stop-sampling" ]]; do
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$station_pid/status")
    ((rss > peak)) && peak=$rss
    sleep 0.02
  done
  echo "$peak" >"$work/rss-peak"
}

load_note
rss_before=$(awk '/VmRSS/ {print $2}' "/proc/$station_pid/status")
hwm_before=$(awk '/VmHWM/ {print $2}' "/proc/$station_pid/status")
for round in $(seq "$rounds"); do
  rm -f "$work/stop-sampling"
  sample_rss &
  sampler=$!
  station_cpu=$(cpu_ms "$station_pid")
  read -r station_time station_speed < <(timed -H "Cookie: $cookie" -F dl_id=1 \
    -F "file=@$work/source.bin;filename=upload$round.bin" "http://127.0.0.1:$port/upload_file")
  touch "$work/stop-sampling"
  wait "$sampler"
  station_cpu=$(($(cpu_ms "$station_pid") - station_cpu))
  [[ $(cat "$work/answer") == Ok ]] || { echo "station answered: $(cat "$work/answer")"; exit 1; }
  cmp -s "$work/source.bin" "$work/data/admin/upload$round.bin" || { echo "the stored file differs"; exit 1; }
  rm -f "$work/data/admin/upload$round.bin"

  nginx_cpu=$(cpu_ms "$nginx_worker")
  read -r nginx_time nginx_speed < <(timed -F dl_id=1 -F "file=@$work/source.bin;filename=upload.bin" \
    "http://127.0.0.1:$nginx_port/upload")
  [[ $(cat "$work/answer") == Ok ]] || { echo "nginx answered: $(cat "$work/answer")"; exit 1; }
  nginx_cpu=$(($(cpu_ms "$nginx_worker") - nginx_cpu))
  rm -f "$work"/nginx-body/*
  echo "round $round: station $station_time s ($(awk -v s="$station_speed" 'BEGIN {printf "%.0f", s/1048576}') MiB/s)," \
    "nginx $nginx_time s ($(awk -v s="$nginx_speed" 'BEGIN {printf "%.0f", s/1048576}') MiB/s)," \
    "ratio $(awk -v a="$nginx_time" -v b="$station_time" 'BEGIN {printf "%.2f", a/b}');" \
    "CPU station $station_cpu ms, nginx $nginx_cpu ms; station peak VmRSS $(cat "$work/rss-peak") kB" \
    "(+$(($(cat "$work/rss-peak") - rss_before)) kB)"
done
hwm_after=$(awk '/VmHWM/ {print $2}' "/proc/$station_pid/status")
load_note
# VmHWM already holds the password hashing's peak from the login, so the sampled VmRSS tells the growth.
echo "station VmRSS before: $rss_before kB; VmHWM before: $hwm_before kB, after: $hwm_after kB"
echo "temporary files left: $(find "$work/tmp" -type f | wc -l)"
