# Shared by the whole-server benchmarks: starts the headless station on an ephemeral port with a
# temporary data folder and logs sessions in. Source it; it expects $work to be a scratch folder.

# start_station PROGRAM [ENV=VALUE...]: sets station_pid and port.
start_station() {
  local program=$1
  shift
  mkdir -p "$work/data"
  printf '[General]\nServerPort=0\n' >"$work/data/settings.ini"
  env TEMBERLO_ADMIN_PASSWORD=bench "$@" "$program" --headless --presenter simulated --data-dir "$work/data" \
    >"$work/station.out" 2>"$work/station.err" &
  station_pid=$!
  for _ in $(seq 100); do grep -q '^http://localhost:' "$work/station.out" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's|^http://localhost:\([0-9]*\)$|\1|p' "$work/station.out" | head -1)
  [[ -n "$port" ]] || { echo "the station did not start"; cat "$work/station.err"; exit 1; }
}

stop_station() {
  if [[ -n "${station_pid:-}" ]]; then
    kill "$station_pid" 2>/dev/null || true
    wait "$station_pid" 2>/dev/null || true
    station_pid=""
  fi
}

# login USER PASSWORD: prints the session cookie ("TEMBERLO_SESSION=...") of a new logged-in session.
login() {
  curl -s -D - -o /dev/null --data "func=authorize&user=$1&passw=$2" "http://127.0.0.1:$port/" |
    sed -n 's/^Set-Cookie: \(TEMBERLO_SESSION=[0-9a-f]*\).*/\1/Ip' | tail -1
}

# call COOKIE FORM-BODY: one remote call, the answer on stdout.
call() {
  curl -s -H "Cookie: $1" --data "$2" "http://127.0.0.1:$port/json"
}

# upload COOKIE FILE NAME: uploads FILE under NAME.
upload() {
  curl -s -H 'Expect:' -H "Cookie: $1" -F dl_id=1 -F "file=@$2;filename=$3" "http://127.0.0.1:$port/upload_file"
}

# write_odp PATH SLIDES: a presentation package with that many slides, for the stand-in application.
write_odp() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
pages = "".join('<draw:page draw:name="p%d"/>' % i for i in range(1, count + 1))
content = ('<?xml version="1.0" encoding="UTF-8"?>'
           '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"><office:body>'
           '<office:presentation>' + pages + '</office:presentation></office:body></office:document-content>')
with zipfile.ZipFile(path, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.presentation")
    z.writestr("content.xml", content)
PY
}

load_note() { echo "load: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"; }
