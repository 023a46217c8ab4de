#!/usr/bin/env bash
# Remote calls per second of GetCurrPresRec without a show, 16 keep-alive connections, logged in:
#  - cached: the normal case, every session checked once (one shared session, and 16 sessions);
#  - uncached: every request comes in a logged-in session that has not been checked yet, so each one
#    pays the full argon2id verification, as every request would without the per-session cache.
# Usage: bench/server/remote_calls.sh [build/temberlo] [seconds] [fresh sessions]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
program=$(realpath "${1:-build/temberlo}")
seconds=${2:-10}
fresh=${3:-400}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
work=$(mktemp -d)
station_pid=""
trap 'stop_station; rm -rf "$work"' EXIT
source "$here/common.sh"

start_station "$program"
url="http://127.0.0.1:$port/json"
body="func=GetCurrPresRec"
cookie=$(login admin bench)
answer=$(call "$cookie" "$body")
[[ "$answer" == '{"PresName":"none"'* ]] || { echo "unexpected answer: $answer"; exit 1; }
rate() { wrk "$@" | awk '/Requests\/sec/ {print $2} /requests in/ {print $1 > "/dev/stderr"}'; }

load_note
# 16 sessions, each checked once before the run.
for _ in $(seq 16); do login admin bench; done >"$work/cached"
while read -r c; do call "$c" "$body" >/dev/null; done <"$work/cached"
shared=$(rate -t2 -c16 -d"${seconds}s" -s "$here/post_form.lua" -H "Cookie: $cookie" "$url" -- "$body" 2>/dev/null)
sixteen=$(rate -t2 -c16 -d"${seconds}s" -s "$here/session_cycle.lua" "$url" -- "$work/cached" "$body" 2 2>/dev/null)

# Fresh sessions: each login checks the password once; the session id renewed at login starts with
# nothing remembered, so its first remote call runs the full check again.
echo "logging in $fresh sessions..."
seq "$fresh" | xargs -P2 -I{} bash -c "source '$here/common.sh'; port=$port; login admin bench" >"$work/fresh"
[[ $(grep -c TEMBERLO_SESSION "$work/fresh") -eq $fresh ]] || { echo "some logins failed"; exit 1; }
uncached=$(rate -t2 -c16 -d"${seconds}s" -s "$here/session_cycle.lua" "$url" -- "$work/fresh" "$body" 2 \
  2>"$work/count")
requests=$(cat "$work/count")
[[ $requests -le $fresh ]] || echo "warning: $requests requests for $fresh fresh sessions: some were cached"
answer=$(call "$(head -1 "$work/fresh")" "$body")
[[ "$answer" == '{"PresName":"none"'* ]] || { echo "unexpected answer after the run: $answer"; exit 1; }
load_note

echo "GetCurrPresRec, 16 connections, one shared session (cached): $shared calls/s"
echo "GetCurrPresRec, 16 connections, 16 sessions (cached):         $sixteen calls/s"
echo "GetCurrPresRec, 16 connections, every call a new session:     $uncached calls/s ($requests calls)"
echo "ratio cached/uncached: $(awk -v a="$sixteen" -v b="$uncached" 'BEGIN {printf "%.0f", a/b}')"
