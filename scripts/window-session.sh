# Sourced by the scripts that run the desktop program under a virtual display
# (scripts/screenshot.sh, bench/window_startup.sh): builds the release program, gives it a
# work folder of its own (it keeps its files beside its executable, so a copy there keeps the
# build tree's settings and log untouched), and ends the program and the display on exit.
#   BUILD      the release tree (default build/, as scripts/run.sh builds it)
#   XDISPLAY   the virtual display's number, 93 or :93 (default: the first free one)
# After sourcing: $work holds a copy of paramdeck; start_display WIDTHxHEIGHT sets DISPLAY;
# a program started by the caller goes into $app_pid so that it is ended too.

BUILD=${BUILD:-build}
source scripts/virtual-display.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target paramdeck paramdeck-cli >/dev/null

work=$(mktemp -d)
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$BUILD/paramdeck" "$work/"

