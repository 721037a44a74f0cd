# Shared by the whole-program tests: sourced after `set -euo pipefail`, with the script's own arguments.
#   e2e_setup "$@"   re-runs the script under a private Xvfb when there is no display, makes $work and fail()
#   wait_for_window PID NAME   sets $wid to the program's viewable top-level window, or fails the test
#   pixel X Y        the colour of the window's pixel as "r,g,b"
#   expect_pixel X Y "r,g,b"   waits up to 5 s for that pixel to take the colour, else fail()s
#   close_program PID   ends the program (window $wid) as its user would; returns its exit status

e2e_setup() {
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash "$0" "$@"
  fi
  # Sanitizer builds: leaks inside third-party libraries are not ours to report.
  export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  work=$(mktemp -d)
  failures=0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

wait_for_window() {
  local pid=$1 name=$2
  wid=
  for _ in $(seq 300); do  # 30 s: sanitizer builds on a busy machine start slowly
    # --all: both conditions (xdotool's default is either, which finds another instance's window).
    wid=$(xdotool search --all --pid "$pid" --name "^$name\$" 2>/dev/null | head -1 || true)
    [[ -n $wid ]] && xwininfo -id "$wid" | grep -q IsViewable && return 0
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && state="still running" || state="exited"
  echo "FAIL: no window appeared (the program $state); its output:"
  cat "$work/log" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  exit 1
}

pixel() {
  import -window "$wid" "$work/shot.png" &&
    convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)]" info:
}

# The saved state arrives a frame or two after the window maps, and changes glide: wait for the colour.
expect_pixel() {
  local x=$1 y=$2 want=$3 got
  for _ in $(seq 50); do
    got=$(pixel "$x" "$y")
    [[ $got == "$want" ]] && return 0
    sleep 0.1
  done
  fail "pixel ($x, $y) is $got, expected $want"
}

# Waits up to 5 s for the X clipboard to hold $1; true if it did. $clipboard is what it held last.
wait_for_clipboard() {
  clipboard=
  for _ in $(seq 50); do
    clipboard=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [[ $clipboard == "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}

# SIGTERM on Linux. Wine ends a program on SIGTERM without letting it finish, so under Wine (the
# Windows build's runs, tests/windows) the window gets Alt+F4, which Windows turns into a close request.
close_program() {
  local pid=$1 status=0
  if [[ -n ${TINTWELL_WINE_EXE:-} ]]; then
    xdotool windowfocus --sync "$wid"
    xdotool key --window "$wid" alt+F4
  else
    kill -TERM "$pid"
  fi
  wait "$pid" || status=$?
  return "$status"
}
