#!/usr/bin/env bash
# ParamDeck with the sample parameter table and a simulated device on loopback.
#
# Builds the sample database and its EEPROM image into a fresh temporary folder, starts
# paramdeck-devsim on a free loopback port with that image, saves the simulator as the
# selected entry of the sample database's connection list, and starts paramdeck on the
# sample database. "A port megnyitása" then reaches the simulator and "Teljes olvasás"
# fills the grid. When the window closes, the simulator is ended and the folder removed;
# nothing outside it is written.
#
# Programs: $PARAMDECK_BIN_DIR, else the folder of this script when they lie beside it (an
# installed paramdeck-demo), else the PATH. Sample table: $PARAMDECK_SAMPLE_CSV, else
# data/sample/parameters.csv of the source tree, else ../share/paramdeck/sample/ beside the
# programs. Arguments after the script's own go to paramdeck.
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"

find_program() {
  local name="$1"
  if [ -n "${PARAMDECK_BIN_DIR:-}" ]; then
    echo "$PARAMDECK_BIN_DIR/$name"
  elif [ -x "$here/$name" ]; then
    echo "$here/$name"
  else
    command -v "$name" || echo "$name"
  fi
}

find_sample() {
  local c
  for c in "${PARAMDECK_SAMPLE_CSV:-}" "$here/../data/sample/parameters.csv" \
           "$here/../share/paramdeck/sample/parameters.csv"; do
    if [ -n "$c" ] && [ -f "$c" ]; then
      echo "$c"
      return 0
    fi
  done
  return 1
}

app="$(find_program paramdeck)"
cli="$(find_program paramdeck-cli)"
devsim="$(find_program paramdeck-devsim)"
for p in "$app" "$cli" "$devsim"; do
  if [ ! -x "$p" ]; then
    echo "paramdeck-demo: program not found: $p" >&2
    exit 1
  fi
done
if ! csv="$(find_sample)"; then
  echo "paramdeck-demo: the sample table parameters.csv was not found" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/paramdeck-demo.XXXXXX")"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Until the window runs, a signal ends the script through its EXIT trap.
trap 'exit 130' INT
trap 'exit 143' TERM

db="$work/Minta.mdb"
image="$work/minta.bin"
"$cli" table from-csv --csv "$csv" --db "$db" --image-out "$image" >/dev/null

# The simulator prints the port it listens on; its frame lines go to a log in the folder.
# The log exists before the simulator starts: the loop below may read it before the
# background job has opened it, and a failed read would end the script.
: >"$work/devsim.log"
"$devsim" --listen 0 --bind 127.0.0.1 --image "$image" >"$work/devsim.log" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$work/devsim.log" | head -n 1)"
  [ -n "$port" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "paramdeck-demo: the simulated device did not start:" >&2
  cat "$work/devsim.log" >&2
  exit 1
fi

"$cli" table add-connection --db "$db" --host 127.0.0.1 --port "$port" >/dev/null
echo "paramdeck-demo: simulated device $sim_pid on 127.0.0.1:$port, sample table $db"

# The window runs as a child, not through exec, so that this script outlives it and ends the
# simulator. A signal to the script goes to the window, which ends in order; the script
# then finishes through its EXIT trap.
"$app" "$@" "$db" &
app_pid=$!
interrupted=0
trap 'interrupted=1; kill -INT "$app_pid" 2>/dev/null || true' INT
trap 'interrupted=1; kill -TERM "$app_pid" 2>/dev/null || true' TERM
# A signal cuts the wait short; the next wait gives the window's own exit status.
while :; do
  interrupted=0
  status=0
  wait "$app_pid" || status=$?
  [ "$interrupted" = 1 ] || break
done
exit "$status"
