#!/usr/bin/env bash
# Runs the browser tests against the built program.
# Usage: tests/browser/run_browser_tests.sh PATH-TO-PROGRAM [test files...]
# Starts the program headless with the stand-in presenter, a fresh data folder and an ephemeral port,
# runs the tests with "node --test", saves screenshots in test-output/browser/ and stops the program.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 PATH-TO-PROGRAM [test files...]" >&2
  exit 2
fi
program=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ ! -x /usr/bin/chromium ]]; then
  echo "chromium is not installed (scripts/setup test installs it)" >&2
  exit 1
fi
[[ -d "$here/node_modules/playwright-core" ]] || "$here/setup"

work=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data"
printf '[General]\nServerPort=0\n' > "$work/data/settings.ini"
password="pw-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"

TEMBERLO_ADMIN_PASSWORD="$password" "$program" --headless --presenter simulated --data-dir "$work/data" \
  > "$work/stdout" 2> "$work/stderr" &
pid=$!

url=""
for _ in $(seq 1 400); do
  url=$(grep -m1 -oE 'https?://[^[:space:]]+' "$work/stdout" || true)
  [[ -n "$url" ]] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended before it printed an address" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ -z "$url" ]]; then
  echo "the program printed no address within 20 s" >&2
  cat "$work/stderr" >&2
  exit 1
fi
port=80
if [[ "$url" =~ :([0-9]+)(/|$) ]]; then port=${BASH_REMATCH[1]}; fi

tests=("$@")
if [[ ${#tests[@]} -eq 0 ]]; then tests=("$here"/tests/*.test.mjs); fi

mkdir -p "$root/test-output/browser"
status=0
TEMBERLO_URL="http://127.0.0.1:$port" \
TEMBERLO_ADMIN_PASSWORD="$password" \
TEMBERLO_SCREENSHOTS="$root/test-output/browser" \
TEMBERLO_BROWSER_WORK="$work" \
  node --test --test-concurrency=1 "${tests[@]}" || status=$?
if [[ $status -ne 0 ]]; then
  echo "--- program stderr ---" >&2
  cat "$work/stderr" >&2
fi
exit $status
