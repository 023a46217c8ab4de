#!/usr/bin/env bash
# The Windows program with its window under wine and Xvfb: the window hides itself when first
# activated, a click on the tray icon brings it back, Enter and Alt+F4 hide it, remote operations that
# run on the main thread are answered through the Win32 message loop, and "Exit" ends the program in
# order.
# Usage: window_test.sh WINE64 TEMBERLO_EXE (run inside xvfb-run; WINEPREFIX set).
set -uo pipefail
wine64=$1
program=$2
work=$(mktemp -d /tmp/temberlo-window-XXXXXX)
wineserver=$(command -v wineserver || echo "$(dirname "$wine64")/wineserver")
# The wine session's desktop belongs to the display it was started on: this test starts a session of
# its own on the virtual display, and ends it, so that no other test inherits a display that is gone.
"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
trap 'kill -INT $pid 2>/dev/null; "$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
printf '[General]\nServerPort=0\n' > "$work/settings.ini"
failures=0
checks=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
visible_window() { xdotool search --onlyvisible --name '^Temberlo$' >/dev/null 2>&1; }
hidden_window() { ! visible_window && xdotool search --name '^Temberlo$' >/dev/null 2>&1; }
wait_for() {  # wait_for SECONDS CONDITION...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

TEMBERLO_ADMIN_PASSWORD=secret "$wine64" "$program" --presenter simulated --data-dir "$work" >"$work/out" 2>&1 &
pid=$!
wait_for 30 grep -q '^http://localhost:' "$work/out"
port=$(grep -o '^http://localhost:[0-9]*' "$work/out" | head -1 | cut -d: -f3)
check "the address lines are printed" test -n "$port"

check "the window exists and hides itself when first activated" wait_for 15 hidden_window

curl -s -c "$work/cookies" -b "$work/cookies" -o /dev/null -d 'func=authorize&user=admin&passw=secret' \
  "http://127.0.0.1:$port/"
answer=$(curl -s -m 20 -b "$work/cookies" -d 'func=GetCurrPresRec' "http://127.0.0.1:$port/json")
check "a main-thread operation is answered through the message loop" \
  test "$answer" = '{"PresName":"none","CurrUser":"","SlideCount":0,"CurrSlide":-1,"CurrClick":0,"ClickCount":0}'

# Without a notification area on the display, wine shows its own tray window holding the icon.
tray=$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -1)
click_tray() {
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + 8)) $((Y + 8)) click 1
}
check "the tray icon is there" test -n "$tray"
[[ -n $tray ]] && click_tray
check "a click on the tray icon shows the window" wait_for 10 visible_window

# Enter presses "Hide", the default button.
window=$(xdotool search --onlyvisible --name '^Temberlo$' 2>/dev/null | head -1)
[[ -n $window ]] && xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key Return
check "Enter hides the window" wait_for 10 hidden_window

# Alt+F4 asks the window to close, which only hides it: the program goes on.
[[ -n $tray ]] && click_tray
wait_for 10 visible_window
[[ -n $window ]] && xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key alt+F4
running() { kill -0 "$pid" 2>/dev/null; }
check "Alt+F4 hides the window and the program goes on" wait_for 10 hidden_window
check "the program still runs" running

# "Exit" (at 170,86 in the client area, 75 x 25) ends the program in order.
[[ -n $tray ]] && click_tray
wait_for 10 visible_window
if [[ -n $window ]]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 207)) $((Y + 98)) click 1
fi
ended() { ! kill -0 "$pid" 2>/dev/null; }
check "Exit ends the program" wait_for 20 ended
wait "$pid"
status=$?
check "the program ends with exit code 0" test "$status" -eq 0
pid=
if ((failures > 0)); then
  echo "--- the program's output:"
  cat "$work/out"
fi
echo "$((checks - failures)) passed, $failures failed"
exit $((failures > 0))
