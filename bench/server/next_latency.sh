#!/usr/bin/env bash
# Round trip of "Next" through "/json", the request lock and the main thread, with the stand-in
# presentation application: latency percentiles (wrk --latency) with 1 and with 16 keep-alive
# connections, all in the session of the show's owner. For comparison, the same for GetCurrPresRec
# without a show is in remote_calls.sh.
# Usage: bench/server/next_latency.sh [build/temberlo] [seconds]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
program=$(realpath "${1:-build/temberlo}")
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }
work=$(mktemp -d)
station_pid=""
trap 'stop_station; rm -rf "$work"' EXIT
source "$here/common.sh"

start_station "$program"
url="http://127.0.0.1:$port/json"
cookie=$(login admin bench)
write_odp "$work/deck.odp" 50
[[ $(upload "$cookie" "$work/deck.odp" deck.odp) == Ok ]] || { echo "upload failed"; exit 1; }
[[ $(call "$cookie" "func=StartPresent&pfile=deck.odp") == '"Ok"' ]] || { echo "the show did not start"; exit 1; }
answer=$(call "$cookie" "func=Next")
[[ "$answer" == '{"PresName":"deck.odp"'*'"CurrSlide":2'* ]] || { echo "unexpected answer: $answer"; exit 1; }

# Each run starts at slide 1; at the last slide Next stays there, which costs the same calls.
measure() {
  local func=$1
  shift
  call "$cookie" "func=GoSlide&Idx=1" >/dev/null
  wrk --latency "$@" -d"${seconds}s" -s "$here/post_form.lua" -H "Cookie: $cookie" "$url" -- "func=$func" |
    awk '/^ +50%/ {p50=$2} /^ +99%/ {p99=$2} /Requests\/sec/ {rate=$2} END {printf "p50 %s, p99 %s, %s calls/s\n", p50, p99, rate}'
}
load_note
echo "Next, 1 connection:    $(measure Next -t1 -c1)"
echo "Next, 16 connections:  $(measure Next -t2 -c16)"
# The same path without the main thread: proc2 runs on the connection thread under the request lock.
echo "proc2, 1 connection:   $(measure proc2 -t1 -c1)"
echo "proc2, 16 connections: $(measure proc2 -t2 -c16)"
load_note
echo "last status: $(call "$cookie" "func=GetCurrPresRec")"
