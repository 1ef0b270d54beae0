#!/usr/bin/env bash
# A measured run, not a test: the desktop program's start-up to its window on a (virtual)
# screen with a 4096-row parameter database, the idle window's processor time over a
# minute, and its resident memory. Prints the figures; asserts nothing.
#   bench/window_startup.sh            (Release tree in build/, as scripts/run.sh builds it)
#   BUILD=build-rel IDLE_SECONDS=60 RUNS=5 bench/window_startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
IDLE_SECONDS=${IDLE_SECONDS:-60}
RUNS=${RUNS:-5}

scripts/setup.sh
source scripts/window-session.sh
"$BUILD/paramdeck-cli" table create --db "$work/ParamDeck.mdb" >/dev/null
/usr/bin/python3 - "$work/ParamDeck.mdb" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = [(a, "Kategória %d" % (a // 64), "Paraméter %d leírása" % a, 1, 1, "byte", 0,
         "\x00", "\xff", "\x05", "\x00", "") for a in range(4096)]
db.executemany("INSERT INTO Parameterek (Cim, Kategoria, Leiras, Meret, Elemmeret, Tipus, Ugyfeljogosultsag,"
               " Minimum, Maximum, Alapertek, Aktualis_ertek, Bitmezonevek) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", rows)
db.commit()
PY

start_display 1280x900

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for run in $(seq 1 "$RUNS"); do
  start=$(now_ms)
  "$work/paramdeck" >"$work/run$run.log" 2>&1 &
  app_pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q '"Quorvant ParamDeck'; do
    if ! kill -0 "$app_pid" 2>/dev/null || [ $(( $(now_ms) - start )) -gt 30000 ]; then
      echo "run $run: no window within 30 s" >&2
      cat "$work/run$run.log" >&2
      exit 1
    fi
    sleep 0.002
  done
  echo "start-up run $run: $(( $(now_ms) - start )) ms to the main window on screen"
  if [ "$run" -eq "$RUNS" ]; then
    sleep 2
    before=$(cpu_ticks "$app_pid")
    sleep "$IDLE_SECONDS"
    after=$(cpu_ticks "$app_pid")
    hz=$(getconf CLK_TCK)
    echo "idle processor time over ${IDLE_SECONDS} s: $(( (after - before) * 1000 / hz )) ms"
    grep -E '^(VmRSS|VmHWM)' "/proc/$app_pid/status"
  fi
  kill -TERM "$app_pid"
  status=0
  wait "$app_pid" 2>/dev/null || status=$?
  app_pid=""
  if [ "$status" -ne 0 ]; then
    echo "run $run: the program ended with status $status on SIGTERM" >&2
    cat "$work/run$run.log" >&2
    exit 1
  fi
done
