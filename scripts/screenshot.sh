#!/usr/bin/env bash
# Takes the README's pictures of the program: the main window on the sample table, and the
# log window, under a virtual display. Writes docs/main-window.png and docs/log-window.png.
#   scripts/screenshot.sh            (Release tree in build/, as scripts/run.sh builds it)
#   BUILD=build-rel scripts/screenshot.sh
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
"$BUILD/paramdeck-cli" table from-csv --csv data/sample/parameters.csv --db "$work/Minta.mdb" >/dev/null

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

kill -TERM "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "docs/main-window.png docs/log-window.png"
