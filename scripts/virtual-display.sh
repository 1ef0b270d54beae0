# Sourced by scripts/window-session.sh (and its test): a virtual display for the windows of a
# script.
#   XDISPLAY   the display's number, with or without its colon (93 or :93); without it the
#              display server takes the first free number itself
# start_display WIDTHxHEIGHT starts Xvfb, returns once the server accepts clients and exports
# DISPLAY; the server goes on accepting them, one program after another, until it is ended. It
# fails with the server's own words when no server comes up (the number taken by another
# server, a lock it cannot take). xvfb_pid holds the server for the caller to end.

xvfb_pid=""

start_display() {
  local number=${XDISPLAY:-}
  number=${number#:}
  if [ -n "$number" ] && ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "start_display: XDISPLAY is a display number (93 or :93), not \"$XDISPLAY\"" >&2
    return 1
  fi
  local notes
  notes=$(mktemp -d)
  # There before the server starts: the loop below may look before the background job opened
  # it, and under `set -e` a failed read would end the caller.
  : >"$notes/display"
  # The server writes its number on fd 3 once it accepts clients. Its socket file alone says
  # nothing: it may be another server's, or one left behind by a server that is gone, and a
  # program that connects to it before the server listens is refused and ends.
  # -noreset: by default the server resets whenever its last client leaves, and refuses whoever
  # connects meanwhile; a window-polling tool that comes and goes before the program connects
  # would make the program's start fail now and then.
  Xvfb ${number:+":$number"} -screen 0 "$1x24" -nolisten tcp -noreset -displayfd 3 \
    3>"$notes/display" >/dev/null 2>"$notes/errors" &
  xvfb_pid=$!
  local ready=""
  for _ in $(seq 1 600); do
    ready=$(head -n 1 "$notes/display")
    [ -n "$ready" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    echo "start_display: the virtual display${number:+ :$number} did not start:" >&2
    tail -n 5 "$notes/errors" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rm -rf "$notes"
    return 1
  fi
  rm -rf "$notes"
  export DISPLAY=:$ready
}
