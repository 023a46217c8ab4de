#!/usr/bin/env bash
# Runs a test program on a private virtual screen (Xvfb, 1280x720) whose frame buffer the tests can
# read. The screen does not reset when its last client leaves, as a desktop session would not. Exits 77
# (skipped) when Xvfb or LibreOffice is missing.
# Usage: run_with_xvfb.sh SOFFICE PROGRAM [ARGS...]
set -u
soffice=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipping the LibreOffice tests"
  exit 77
fi
if [[ ! -x "$soffice" ]]; then
  echo "LibreOffice is not installed ($soffice is missing): skipping the LibreOffice tests"
  exit 77
fi

screen_dir=$(mktemp -d "${TMPDIR:-/tmp}/temberlo-xvfb-XXXXXX")
xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$screen_dir"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset -fbdir "$screen_dir" 3>"$screen_dir/display" \
  >"$screen_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$screen_dir/display" ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:"
    cat "$screen_dir/xvfb.log"
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$screen_dir/display" ]]; then
  echo "Xvfb did not report its display"
  exit 1
fi
export DISPLAY=":$(head -n1 "$screen_dir/display")"
export TEMBERLO_TEST_SCREEN="$screen_dir/Xvfb_screen0"
"$@"
