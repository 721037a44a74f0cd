#!/usr/bin/env bash
# The whole program updates itself from a local HTTPS version server: the release archive recipe packs
# the new build, the running program lists, downloads, verifies and swaps it in and offers "restart and
# install"; a click starts the new build and the old one exits 0. Then kill -9 at random moments of the
# download and the replacement: the executable is always one whole build, and the next run sweeps
# whatever a killed run left.
# Usage: update_test.sh <tintwell binary> <new build> [kills]   kills 0: install and click restart
# With TINTWELL_WINE_EXE and WINEPREFIX set (tests/windows) the binaries are the Windows build's, run under
# Wine: the "windows-x86_64-gnu" listing, tintwell.exe, and the prefix's temporary folder.
set -euo pipefail
binary=$(realpath "$1")
new_build=$(realpath "$2")
kills=${3:-0}
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"
e2e_setup "$@"
pid=
server=
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  [[ -n $server ]] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -n ${TINTWELL_WINE_EXE:-} ]]; then
  export WINEDEBUG=-all
  # Started through the Wine launcher, which sets Wine's DPI from the display as every Windows run does
  # (an earlier test may have left another).
  platform=windows-x86_64-gnu name=tintwell.exe run=(bash "$here/../windows/wine_app.sh")
  # libcurl's Schannel backend matches host names only, not addresses, against the certificate.
  host=localhost
  # Wine gives programs the prefix's temporary folder whatever TMPDIR says: there, only the updater's names.
  temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp ours=(\( -name 'tintwell-update-*' -o -name 'tintwell-extract-*' \))
else
  platform=linux-x86_64-gnu name=tintwell run=() host=127.0.0.1 temp=$work/tmp ours=()
fi

# The server's certificate comes from a CA made for this run; only the test build is told to trust it.
# The CA signs with RSA: Wine's certificate check misreads an ECDSA signature whose r or s has a leading
# zero byte (about one certificate in 128).
srv=$work/server
mkdir -p "$srv" "$work/install" "$work/tmp" "$work/config" "$work/home"
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$srv/san.ext"
{
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tintwell test CA" \
    -keyout "$srv/ca.key" -out "$srv/ca.pem"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
    -keyout "$srv/server.key" -out "$srv/server.csr"
  openssl x509 -req -in "$srv/server.csr" -CA "$srv/ca.pem" -CAkey "$srv/ca.key" -CAcreateserial -days 2 \
    -extfile "$srv/san.ext" -out "$srv/server.pem"
} >/dev/null 2>&1
VERSION_SERVER_LIFETIME=1800 python3 "$here/../update/version_server.py" "$srv" &
server=$!
for _ in $(seq 100); do [[ -s $srv/port ]] && break; sleep 0.1; done
[[ -s $srv/port ]] || { echo "FAIL: the version server did not start"; exit 1; }

# The new build, packed by the same recipe a release uses.
archive=$work/tintwell-9.9.9-$platform.zip
cmake -DEXECUTABLE="$new_build" -DNAME=$name -DARCHIVE="$archive" -P "$here/../../cmake/release_archive.cmake" >/dev/null
cp "$archive" "$srv/update.zip"
digest=$(cut -d' ' -f1 "$archive.sha256")
[[ $(sha256sum "$archive" | cut -d' ' -f1) == "$digest" ]] || fail "the .sha256 beside the archive is not its digest"
[[ $(unzip -Z1 "$archive") == "$name" ]] || fail "the archive's root does not hold the executable alone"

# drip: bytes a second, so a download lasts about two seconds and kills can land inside it.
serve() {
  local drip=$1 listing
  listing='{"versions":[{"app_name":"tintwell","version":"9.9.9","timestamp":"2026-12-01T10:00:00Z",'
  listing+='"platforms":["'$platform'"],"sha256s":{"'$platform'":"'$digest'"}}]}'
  python3 - "$srv/routes.json" "$listing" "$drip" "$platform" <<'EOF'
import json, sys
json.dump({"/tintwell/versions": {"status": 200, "body": sys.argv[2]},
           "/tintwell/download/%s/9.9.9" % sys.argv[4]: {"status": 200, "body_file": "update.zip",
                                                        "drip": int(sys.argv[3])}}, open(sys.argv[1] + ".tmp", "w"))
EOF
  mv "$srv/routes.json.tmp" "$srv/routes.json"
}
serve_nothing() { echo '{}' >"$srv/routes.json"; }

exe=$work/install/$name
old_digest=$(sha256sum "$binary" | cut -d' ' -f1)
new_digest=$(sha256sum "$new_build" | cut -d' ' -f1)
install_old() { cp "$binary" "$exe.tmp" && mv "$exe.tmp" "$exe"; }
start_app() {
  rm -f "$work/log"  # the run's own log only: the shell truncates it later, in the background
  # The new build leaves a mark when it starts (its standard output may lead nowhere on Windows).
  TINTWELL_TEST_VERSION_SERVER=https://$host:$(cat "$srv/port") TINTWELL_TEST_CA_FILE=$srv/ca.pem \
    SPDLOG_LEVEL=debug TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config HOME=$work/home TINTWELL_FAKE_MARK=$work/mark \
    TINTWELL_WINE_EXE=$exe "${run[@]:-$exe}" >"$work/log" 2>&1 &  # the launcher, else the program itself
  pid=$!
}
wait_for_log() {
  local text=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    grep -q "$text" "$work/log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# One whole update, as a user sees it.
install_old
serve $(($(stat -c %s "$archive") / 2 + 1))
started=$(date +%s%N)
start_app
wait_for_window "$pid" tintwell
wait_for_log "update status: restart and install" 30 || { cat "$work/log"; fail "no \"restart and install\""; exit 1; }
update_ms=$((($(date +%s%N) - started) / 1000000))
[[ $(sha256sum "$exe" | cut -d' ' -f1) == "$new_digest" ]] || fail "the installed executable is not the new build"
[[ -n ${run[*]} || -x $exe ]] || fail "the installed executable is not executable"
if ((kills == 0)); then
  # The update button is the top bar's rightmost control: pointed at, then clicked.
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" 326 16
  sleep 0.3
  xdotool click 1
  status=0
  if ! timeout 10 tail --pid="$pid" -f /dev/null; then
    fail "the old build did not exit after the click; its output:"
    cat "$work/log"
    kill -KILL "$pid"
  fi
  wait "$pid" || status=$?
  pid=
  [[ $status == 0 ]] || fail "the old build exited with $status"
  for _ in $(seq 100); do grep -q "0.5.3" "$work/mark" 2>/dev/null && break; sleep 0.1; done
  grep -q "0.5.3" "$work/mark" 2>/dev/null || { cat "$work/log"; fail "the new build did not start"; }
  echo "update installed in ${update_ms} ms after start, restarted into the new build"
else
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  echo "update installed in ${update_ms} ms after start"
fi

# Kills (none when the restart is tried: it clicks, so it must have the display to itself): half at any moment from start to a finished install, half near the end of the download, where
# the archive is checked, unpacked and swapped in.
broken=0 left=0
declare -A phases
for i in $(seq "$kills"); do
  install_old
  serve $(($(stat -c %s "$archive") / 2 + 1))
  if ((i % 2)); then
    delay_ms=$((RANDOM % (update_ms + 500)))
  else
    delay_ms=$((update_ms - 700 + RANDOM % 700))
  fi
  start_app
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  phase=$(grep -o 'update status: [a-z .]*' "$work/log" 2>/dev/null | tail -1 | cut -d: -f2 || true)
  phases[${phase:- starting}]=$((${phases[${phase:- starting}]:-0} + 1))
  digest_now=$(sha256sum "$exe" 2>/dev/null | cut -d' ' -f1 || true)
  if [[ $digest_now != "$old_digest" && $digest_now != "$new_digest" ]] || [[ -z ${run[*]} && ! -x $exe ]]; then
    broken=$((broken + 1))
    fail "kill $i after ${delay_ms} ms left a broken executable"
    install_old
  fi
  # The next run of the program sweeps before it asks the server.
  [[ $digest_now == "$new_digest" ]] && install_old
  serve_nothing
  start_app
  wait_for_log "update status:" 30 || fail "run after kill $i did not check for updates"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  leftovers=$(find "$work/install" -mindepth 1 ! -path "$exe"; find "$temp" -mindepth 1 -maxdepth 1 "${ours[@]}")
  if [[ -n $leftovers ]]; then
    left=$((left + 1))
    fail "after kill $i (${delay_ms} ms) the next run left: $leftovers"
    find "$temp" -mindepth 1 -maxdepth 1 "${ours[@]}" -exec rm -rf {} + 2>/dev/null || true
    rm -rf "$work/install"/.tintwell* "$exe.old" 2>/dev/null || true
  fi
done
((kills == 0)) || echo "$kills kills: $broken broken installs, $left runs left files behind"
for phase in "${!phases[@]}"; do echo "  killed while${phase}: ${phases[$phase]}"; done

((failures == 0)) || exit 1
echo "update end to end: passed"
