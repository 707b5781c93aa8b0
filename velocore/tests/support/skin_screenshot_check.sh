#!/usr/bin/env bash
# Screenshot check of the skinned main window under a real X server with a window manager.
# Starts openbox, then the program; finds its window by the caption, takes a screenshot of
# the whole screen, and checks its pixels with the pixel checker. The screenshot is kept.
#
# Usage: skin_screenshot_check.sh SHOT.png CHECKER [--maximised] [--content R,G,B] -- PROGRAM [ARGS...]
#   --maximised   the window must cover exactly the work area
#   --content     colour of the page area (a known test page); unchecked otherwise
# Needs DISPLAY (run it through run_isolated.sh). Exit status 0 when every check passes.
set -euo pipefail
export LC_ALL=C.UTF-8
caption="파비온 분석프로그램"
shot=$1 checker=$2
shift 2
maximised=0 content=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --maximised) maximised=1 ;;
    --content) content=(--content "$2"); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ "${1:-}" = -- ] && shift
[ $# -gt 0 ] || { echo "no program given" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY" >&2; exit 2; }

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for ((i = 0; i < tenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 100 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
  { echo "the window manager did not start" >&2; exit 1; }

"$@" &
pids+=($!)

# The program's window: a managed client whose caption is the program's.
find_window() {
  local id
  for id in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    if xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF "\"$caption\""; then
      echo "$id"; return 0
    fi
  done
  return 1
}
wait_for 300 find_window || { echo "no window with the caption \"$caption\"" >&2; exit 1; }
window=$(find_window)

geometry() {
  xwininfo -id "$window" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} /Map State:/ {m=$NF}
    END {print x, y, w, h, m}'
}
if [ $maximised = 1 ]; then
  read -r wx wy ww wh < <(xprop -root _NET_WORKAREA | grep -o '[0-9]\+' | head -4 | xargs)
  expected="$wx $wy $ww $wh IsViewable"
  wait_for 100 sh -c "[ \"\$(xwininfo -id $window | awk '
    /Absolute upper-left X/ {x=\$NF} /Absolute upper-left Y/ {y=\$NF}
    /Width:/ {w=\$NF} /Height:/ {h=\$NF} /Map State:/ {m=\$NF}
    END {print x, y, w, h, m}')\" = \"$expected\" ]" ||
    { echo "not maximised to the work area ($expected): $(geometry)" >&2; exit 1; }
else
  wait_for 100 sh -c "xwininfo -id $window | grep -q IsViewable" ||
    { echo "the window was not shown" >&2; exit 1; }
fi
# Let the first frames settle before the picture is taken.
sleep 1
read -r x y w h _ < <(geometry)
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
echo "window $window at $x,$y size ${w}x$h; screenshot $shot"
"$checker" "$shot" "$x" "$y" "$w" "$h" "${content[@]}"
