#!/usr/bin/env bash
# Starts the station on a virtual X display, shows its window through the tray icon, saves screenshots,
# checks the colours and the size of the window, and ends the program with "Exit".
# Usage: run_window_test.sh PROGRAM OUTPUT_DIR. Exit status 77 means skipped.
set -euo pipefail
program=$1
output=$2

for tool in Xvfb xdotool xwininfo import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done
  exit 1
}

# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A free display: Xvfb picks the number and writes it to a pipe.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS

# A notification area in the top left corner, its first icon at about (12, 10).
tray=no
if command -v trayer >/dev/null; then
  trayer --edge top --align left --widthtype pixel --width 40 --heighttype pixel --height 20 \
    --SetDockType false >"$work/trayer.log" 2>&1 &
  pids+=($!)
  wait_for xwininfo -name panel && tray=yes
fi

mkdir -p "$work/data"
printf '[General]\nServerPort=0\n' >"$work/data/settings.ini"
TEMBERLO_ADMIN_PASSWORD=xvfb-test "$program" --data-dir "$work/data" --presenter simulated \
  >"$work/station.log" 2>"$work/station-errors.log" &
station=$!
pids+=($station)

map_state() { xwininfo -name Temberlo | sed -n 's/^ *Map State: *//p'; }
wait_for xwininfo -name Temberlo || fail "no window named Temberlo"
wait_for grep -q '^http://localhost:' "$work/station.log" || fail "no address lines on stdout"

if [[ $tray == yes ]]; then
  # Hidden at its first activation; the tray icon brings it back.
  wait_for test "$(map_state)" = IsUnMapped || fail "the window was not hidden at its first activation"
  xdotool mousemove 12 10 click 1
  wait_for test "$(map_state)" = IsViewable || fail "a click on the tray icon did not show the window"
  expected_height=118
else
  # Without a notification area the window stays on the taskbar, one line taller to say so (and this
  # display has no window manager to minimise it).
  wait_for test "$(map_state)" = IsViewable || fail "the window is not shown"
  expected_height=136
fi
sleep 0.5

mkdir -p "$output"
id=$(xwininfo -name Temberlo | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
import -window root "$output/screen.png"
import -window "$id" "$output/window.png"
echo "Screenshots: $output/screen.png, $output/window.png (tray: $tray)"

size=$(identify -format '%wx%h' "$output/window.png")
[[ $size == "266x$expected_height" ]] || fail "the window is $size, not 266x$expected_height"
# Pixels in the colour of a region: the addresses are blue, the label above them green.
count() {
  convert "$output/window.png" -crop "$1" +repage -fx "$2" -format '%[fx:round(mean*w*h)]' info:
}
blue=$(count 250x43+8+30 'b>0.8 && r<0.3 && g<0.3')
green=$(count 250x13+8+8 'g>0.4 && r<0.2 && b<0.2')
((blue > 20)) || fail "the address list has no blue text ($blue pixels)"
((green > 20)) || fail "the label has no green text ($green pixels)"

# "Exit" ends the program, with status 0.
left=$(xwininfo -id "$id" | sed -n 's/^ *Absolute upper-left X: *//p')
top=$(xwininfo -id "$id" | sed -n 's/^ *Absolute upper-left Y: *//p')
xdotool mousemove $((left + 207)) $((top + 98)) click 1
wait_for sh -c "! kill -0 $station" || fail "Exit did not end the program"
status=0
wait "$station" || status=$?
((status == 0)) || fail "the program ended with status $status"
echo "PASS"
