#!/usr/bin/env bash
# Shows the program against a small demo service on this machine: installs what is missing,
# builds the program for the demo (build-demo/), writes its update manifest, starts the
# service, starts the program, and stops the service when the program ends.
#
#   ./scripts/run-demo.sh [options] [-- program arguments]
#   xvfb-run -a ./scripts/run-demo.sh          # on a machine without a display
#
# Options:
#   --port N          the service's port (default 8460 or the next free one); the stand-in
#                     maker site and portal take N+1 and N+2
#   --prebuilt PROG   use this already-built program instead of building (its service host
#                     must be 127.0.0.1:N); needs --upcheck and --service as well
#   --upcheck LIB     the update-check library to put beside a prebuilt program
#   --service EXE     an already-built velocore_demo_service
#   --portal-host H   the portal host a prebuilt program was built with (shown on pages)
# Environment:
#   VELOCORE_DEMO_SMOKE=1   unattended check: start the service and the program, wait until
#                           the start page has loaded, close the program, exit 0 or 1
#   VELOCORE_DEMO_SMOKE_BRIDGE=1   with the smoke check: the window opens the cef.app page
#                           instead, which calls the members that open nothing outside the
#                           window; passes when cef.app is there and answers as it should
#   VELOCORE_DEMO_UPDATE=1  the service offers another version: the update gate starts the
#                           stand-in updater (program folder/Renovex.exe) and the program ends
#   VELOCORE_DEMO_VERSION   the version in the local update manifest (default 1.0.0)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
smoke=${VELOCORE_DEMO_SMOKE:-0}
smoke_bridge=${VELOCORE_DEMO_SMOKE_BRIDGE:-0}
update=${VELOCORE_DEMO_UPDATE:-0}
version=${VELOCORE_DEMO_VERSION:-1.0.0}
proname=velocore

say() { echo "run-demo: $*"; }
fail() { echo "run-demo: $*" >&2; exit 1; }

port="" prebuilt="" upcheck="" service="" portal_host=""
while (($#)); do
  case "$1" in
    --port) port=${2:?}; shift 2 ;;
    --prebuilt) prebuilt=${2:?}; shift 2 ;;
    --upcheck) upcheck=${2:?}; shift 2 ;;
    --service) service=${2:?}; shift 2 ;;
    --portal-host) portal_host=${2:?}; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,29p' "$0"; exit 0 ;;
    *) fail "unknown option $1 (see --help)" ;;
  esac
done
program_args=("$@")

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<EOF
run-demo: no display: \$DISPLAY is empty, so the program's window cannot be shown.
run-demo: run the demo on a virtual display instead:
run-demo:     xvfb-run -a ./scripts/run-demo.sh
run-demo: (add -s "-screen 0 1600x1000x24" to xvfb-run for a larger screen)
EOF
  exit 2
fi

in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [ -z "$port" ]; then
  port=8460
  while in_use "$port" || in_use $((port + 1)) || in_use $((port + 2)); do
    port=$((port + 3))
    ((port < 8560)) || fail "no three free ports between 8460 and 8560"
  done
fi
host=127.0.0.1:$port

work=$(mktemp -d "${TMPDIR:-/tmp}/velocore-demo.XXXXXX")
service_pid="" program_pid=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$program_pid" 2>/dev/null || true
  fi
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# As root Chromium cannot start its sandbox: the demo then runs without it, and says so.
if [ "$(id -u)" -eq 0 ]; then
  say "running as root: Chromium's sandbox cannot run as root, so this demo run switches it off"
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -n "$prebuilt" ]; then
  [ -x "$prebuilt" ] || fail "no program at $prebuilt"
  [ -f "$upcheck" ] || fail "--prebuilt needs --upcheck LIBRARY"
  [ -x "$service" ] || fail "--prebuilt needs --service PROGRAM"
  # A program folder of its own, so the cache and the manifests land nowhere else.
  program_dir=$work/program
  mkdir -p "$program_dir"
  cp "$prebuilt" "$program_dir/velocore"
  cp "$upcheck" "$program_dir/libupcheck.so"
  program=$program_dir/velocore
  docs=$work/documents
else
  "$top/scripts/setup.sh"
  build=$top/build-demo
  browser=chromium
  if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$build"
    browser=$build/demo-browser.sh
    printf '#!/bin/sh\nexec chromium --no-sandbox "$@"\n' >"$browser"
    chmod +x "$browser"
  fi
  # The portal gets a name of its own, so only its windows hold its domain in their address.
  say "building the program for the demo service on $host (build folder build-demo/)"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELOCORE_SERVICE_HOST="$host" \
    -DVELOCORE_MAKER_SITE_HOST="127.0.0.1:$((port + 1))" \
    -DVELOCORE_PORTAL_HOST="localhost:$((port + 2))" \
    -DVELOCORE_PORTAL_DOMAIN=localhost \
    -DVELOCORE_EXTERNAL_BROWSER="$browser" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configuring build-demo/ failed"; }
  cmake --build "$build" --target velocore upcheck velocore_demo_service -j2
  program_dir=$build/bin
  program=$program_dir/velocore
  service=$build/demo/velocore_demo_service
  docs=$build/demo-documents
  portal_host=localhost:$((port + 2))
fi

# The local update manifest: the same version as the service's copy, so the update gate
# lets the program run.
cat >"$program_dir/upgrade.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ROOT>
  <Version>$version</Version>
  <PRONAME>$proname</PRONAME>
  <Server>http://$host</Server>
  <AUTOUPSTAT>FALSE</AUTOUPSTAT>
</ROOT>
EOF

# The update gate starts program folder/Renovex.exe when the versions differ; the demo's
# stand-in only says that it was started, and with what.
server_version=$version
rm -f "$program_dir/Renovex.exe"
if [ "$update" = 1 ]; then
  server_version=$version-new
  cat >"$program_dir/Renovex.exe" <<EOF
#!/bin/sh
echo "run-demo: the updater stand-in Renovex.exe was started with: \$*" >&2
echo "Renovex.exe \$*" >>"$work/updater.log"
EOF
  chmod +x "$program_dir/Renovex.exe"
  say "the service offers version $server_version, the program has $version: expect the updater"
fi

# Sample documents for open_bidview / open_sucview (a blank in the name on purpose).
mkdir -p "$docs"
bid_doc="$docs/sample bid notice.html"
suc_doc="$docs/sample award result.html"
cat >"$bid_doc" <<'EOF'
<!doctype html><meta charset="utf-8"><title>입찰공고 (demo)</title>
<h1>입찰공고 — sample bid notice</h1><p>공고번호 20261215001-00 · opened by open_bidview.</p>
EOF
cat >"$suc_doc" <<'EOF'
<!doctype html><meta charset="utf-8"><title>개찰결과 (demo)</title>
<h1>개찰결과 — sample award result</h1><p>공고번호 20261215001-00 · opened by open_sucview.</p>
EOF

log=$work/requests.log
ready=$work/service.ready
service_args=(--port "$port" --service-host "$host" --proname "$proname" --version "$server_version"
  --bid-doc "$bid_doc" --suc-doc "$suc_doc" --log "$log" --ready-file "$ready")
[ -z "$portal_host" ] || service_args+=(--portal-host "$portal_host")
[ "$smoke_bridge" != 1 ] || service_args+=(--home "/bridge?auto=1")
"$service" "${service_args[@]}" &
service_pid=$!
for _ in $(seq 100); do
  [ -f "$ready" ] && break
  kill -0 "$service_pid" 2>/dev/null || fail "the demo service did not start (port $port taken?)"
  sleep 0.1
done
[ -f "$ready" ] || fail "the demo service did not come up within 10 s"
say "demo service on http://$host (maker site :$((port + 1)), portal :$((port + 2)))"
say "requests are logged to $log"

if [ "$smoke" != 1 ]; then
  shown=""
  ((${#program_args[@]} == 0)) || shown=$(printf ' %q' "${program_args[@]}")
  say "starting $program$shown"
  status=0
  "$program" "${program_args[@]}" || status=$?
  say "the program ended with exit code $status; the service saw these requests:"
  sed 's/^/run-demo:   /' "$log"
  if [ "$update" = 1 ]; then
    if [ -s "$work/updater.log" ]; then
      say "the updater was started: $(cat "$work/updater.log")"
    else
      say "the updater was not started"
    fi
  fi
  exit "$status"
fi

# Smoke check: the update gate asked the service, the start page loaded in the window, the
# program was still running then, and it closes cleanly on request.
messages=$work/messages.txt
export VELOCORE_TEST_MESSAGES=$messages  # only the end-to-end variant reads it
setsid "$program" "${program_args[@]}" &
program_pid=$!
seen() { grep -q -- "$1" "$log" 2>/dev/null; }

if [ "$update" = 1 ]; then
  # The gate finds another version: the updater starts with "velocore", the program ends.
  status=""
  for _ in $(seq 600); do
    kill -0 "$program_pid" 2>/dev/null || { status=0; wait "$program_pid" || status=$?; break; }
    sleep 0.1
  done
  program_pid_ended=$program_pid
  program_pid=""
  result=0
  [ -n "$status" ] || { say "FAIL: the program did not end by itself within 60 s"; result=1; }
  [ "${status:-0}" = 0 ] || { say "FAIL: the program ended with exit code $status"; result=1; }
  for _ in $(seq 50); do [ -s "$work/updater.log" ] && break; sleep 0.1; done
  [ "$(cat "$work/updater.log" 2>/dev/null)" = "Renovex.exe velocore" ] ||
    { say "FAIL: the updater was not started with the single argument velocore"; result=1; }
  [ ! -s "$messages" ] || { say "FAIL: the program showed a message: $(cat "$messages")"; result=1; }
  kill -KILL -- "-$program_pid_ended" 2>/dev/null || true
  ((result == 0)) && say "smoke check (update) passed" || say "smoke check (update) FAILED"
  exit "$result"
fi

loaded="^service GET /beacon/start-loaded "
[ "$smoke_bridge" != 1 ] || loaded="^service GET /beacon/bridge-"
ok=0
for _ in $(seq 600); do
  if seen "$loaded"; then ok=1; break; fi
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
result=0
seen "^service GET /AppUpgrade/$proname/upgrade.xml 200" || { say "FAIL: the update gate did not ask the service"; result=1; }
seen "^service GET / " || { say "FAIL: the start page was not requested"; result=1; }
((ok)) || { say "FAIL: the start page did not finish loading within 60 s"; result=1; }
if [ "$smoke_bridge" = 1 ] && ((ok)); then
  # What the cef.app page reports of each member it called.
  expected=(
    'test_param (read) => ""'
    'test_param = value => now "안녕하세요 demo"'
    'test_param (read) => "안녕하세요 demo"'
    'test_object().param => "Retrieving a parameter on a native object succeeded."'
    'test_object().GetMessage() => "Calling a function on a native object succeeded."'
    'g2b_filedown => returned undefined (no effect expected)'
  )
  for _ in $(seq 100); do
    (($(grep -c '^service POST /report ' "$log") >= ${#expected[@]})) && break
    seen "bridge-not-available" && break
    sleep 0.1
  done
  if seen "^service GET /beacon/bridge-not-available"; then
    say "FAIL: the page found no cef.app"; result=1
  else
    for line in "${expected[@]}"; do
      grep -qxF "service POST /report 204 $line" "$log" || { say "FAIL: no report: $line"; result=1; }
    done
  fi
fi
if ! kill -0 "$program_pid" 2>/dev/null; then
  say "FAIL: the program ended by itself"
  result=1
else
  kill -TERM "$program_pid"
  status=""
  for _ in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || { status=0; wait "$program_pid" || status=$?; break; }
    sleep 0.1
  done
  if [ -z "$status" ]; then
    say "FAIL: the program did not close within 15 s"; result=1
  elif [ "$status" != 0 ]; then
    say "FAIL: the program closed with exit code $status"; result=1
  fi
  program_pid=""
fi
if [ -s "$messages" ]; then
  say "FAIL: the program showed a message: $(cat "$messages")"
  result=1
fi
[ -d "$program_dir/cache" ] || { say "FAIL: no cache folder beside the program"; result=1; }
say "requests seen by the service:"
sed 's/^/run-demo:   /' "$log"
((result == 0)) && say "smoke check passed" || say "smoke check FAILED"
exit "$result"
