#!/usr/bin/env bash
# Takes the README's pictures of the program: the main window on the sample table, the log
# window, and the fleet window during a run on five simulated devices, under a virtual
# display. Writes docs/main-window.png, docs/log-window.png and docs/fleet-window.png.
#   scripts/screenshot.sh            (Release tree in build/, as scripts/run.sh builds it)
#   BUILD=build-rel scripts/screenshot.sh
#   FLEET_PICTURE_AFTER=S            the fleet window's picture S seconds after the start (12)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Pictures only: the tools to drive and photograph a window are not needed by the build.
missing=()
command -v import >/dev/null || missing+=(imagemagick)
command -v xdotool >/dev/null || missing+=(xdotool)
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

source scripts/window-session.sh
# The simulated devices of the fleet's picture end with the rest.
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; cleanup' EXIT
cmake --build "$BUILD" --target paramdeck-devsim >/dev/null
"$BUILD/paramdeck-cli" table from-csv --csv data/sample/parameters.csv --db "$work/Minta.mdb" \
  --image-out "$work/minta.bin" >/dev/null

start_display 1600x1000
export QT_QPA_PLATFORM=xcb

# Waits for a window whose title begins with $1 and prints its id.
window_of() {
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  echo "screenshot: no window \"$1\" appeared" >&2
  # The program's own words, before the work folder goes.
  cat "$work/paramdeck.out" >&2 2>/dev/null || true
  return 1
}

"$work/paramdeck" "$work/Minta.mdb" >"$work/paramdeck.out" 2>&1 &
app_pid=$!
main=$(window_of "Quorvant ParamDeck")
sleep 1
mkdir -p docs
import -window "$main" docs/main-window.png

# "Konzolablak" from the "Adatbázis" menu, by its keys as a user would reach it.
xdotool windowfocus --sync "$main" key --clearmodifiers alt+a
sleep 0.3
xdotool key Down Down Down Return
log=$(window_of "Naplózóablak")
sleep 1
import -window "$log" docs/log-window.png

# The fleet window: a value file of the sample table with another APN and reporting interval,
# verified, for devices 1-5, which dial in to its server port one after another while it is
# photographed, so that the picture shows them at different steps. The simulated devices hold
# the sample table's image.
"$BUILD/paramdeck-cli" values save --db "$work/Minta.mdb" --image "$work/minta.bin" --out "$work/minta.INI" >/dev/null
LC_ALL=C sed -e 's/^0088=internet\.telekom/0088=internet.example/' -e 's/^0110=30/0110=15/' \
  "$work/minta.INI" >"$work/uj-apn.INI"
# A free port for the fleet's device server (1001, the default, may need privileges).
port=""
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "screenshot: no free port" >&2; exit 1; }

# "Flottaművelet..." from the "Flotta" menu; then through the window by its keys: the value
# file's choice and field, verification, the targets, the port, and "Indítás".
xdotool windowfocus --sync "$main" key --clearmodifiers alt+f
sleep 0.3
xdotool key Return
fleet=$(window_of "Flottaművelet")
sleep 1
xdotool windowfocus --sync "$fleet"
xdotool key Down Tab
xdotool type "$work/uj-apn.INI"
xdotool key --delay 50 Tab Tab Tab Tab Tab space Tab Tab
xdotool type "1-5"
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab ctrl+a
xdotool type "$port"
xdotool key --delay 50 Tab Tab Tab space
sleep 0.5
"$BUILD/paramdeck-devsim" --connect "127.0.0.1:$port" --fleet 5 --image "$work/minta.bin" \
  --connect-delay-ms 8000 --seed 4 >"$work/devsim.out" 2>&1 &
sim_pid=$!
sleep "${FLEET_PICTURE_AFTER:-12}"
import -window "$fleet" docs/fleet-window.png
# The run ends once every device is done: the window's server closes, and the devices, dialling
# in again, find the port closed. Closing the window before would ask whether to stop the run.
for _ in $(seq 1 1200); do
  grep -q "Connection refused" "$work/devsim.out" && break
  sleep 0.1
done
kill -TERM "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""

kill -TERM "$app_pid"
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "screenshot: the fleet run did not end; the program is killed" >&2
  kill -KILL "$app_pid"
fi
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "docs/main-window.png docs/log-window.png docs/fleet-window.png"
