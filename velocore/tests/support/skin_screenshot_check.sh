#!/usr/bin/env bash
# Screenshot check of the skinned main window under a real X server with a window manager.
# Starts openbox, then the program; finds its window by the caption, takes a screenshot of
# the whole screen, and checks its pixels with the pixel checker. The screenshot is kept.
#
# Usage: skin_screenshot_check.sh SHOT.png CHECKER [OPTIONS] -- PROGRAM [ARGS...]
#   --maximised   the window must cover exactly the work area
#   --content     colour of the page area (a known test page); unchecked otherwise
#   --mouse       then drive the real mouse (xdotool): a drag on the bare title bar moves the
#                 window, one on the title mark does not; a double click on the title bar
#                 maximises to the work area and the next restores; the minimise button
#                 iconifies; the close button ends the program with exit status 0
#   --panel top|left  first put an 80-pixel panel (a window with a strut) at the top or left
#                 of the screen, so the work area is smaller than the screen
#   --close-key   end by the keyboard instead: Ctrl+Q, typed wherever the keyboard focus is
#                 (the page, after start), ends the program with exit status 0
# Without --maximised the window must start at the top-left corner of the work area.
# Needs DISPLAY (run it through run_isolated.sh). Exit status 0 when every check passes.
set -Eeuo pipefail
# A step that fails unexpectedly names itself instead of ending the check silently.
trap 'echo "FAIL at line $LINENO: $BASH_COMMAND" >&2' ERR
export LC_ALL=C.UTF-8
caption="파비온 분석프로그램"
shot=$1 checker=$2
shift 2
maximised=0 content=() mouse=0 close_key=0 panel=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in
    --maximised) maximised=1 ;;
    --mouse) mouse=1 ;;
    --close-key) close_key=1 ;;
    --panel) panel=$2; shift ;;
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
  [ -z "${work:-}" ] || rm -rf "$work"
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

# Openbox keeps files under the home folder; give each run its own.
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
# Every query of the X server is bounded, so a wedged server fails the check instead of
# hanging it.
xq() { timeout 5 "$@"; }
xdo() { timeout 10 xdotool "$@"; }
wm_ready() { xq xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
for attempt in 1 2 3; do
  openbox --sm-disable >"$work/openbox-$attempt.log" 2>&1 &
  wm=$!
  pids+=($wm)
  wait_for 100 wm_ready && break
  echo "openbox attempt $attempt did not come up:" >&2
  cat "$work/openbox-$attempt.log" >&2
  kill "$wm" 2>/dev/null || true
  [ "$attempt" = 3 ] && { echo "the window manager did not start" >&2; exit 1; }
done

work_area() { { xq xprop -root _NET_WORKAREA || true; } | { grep -o '[0-9]\+' || true; } | head -4 | xargs; }
# The window manager publishes the work area a moment after it starts.
work_area_known() { [ "$(work_area | wc -w)" = 4 ]; }
wait_for 100 work_area_known || { echo "the window manager published no work area" >&2; exit 1; }
if [ -n "$panel" ]; then
  case $panel in
    top) strut="0, 0, 80, 0" ;;
    left) strut="80, 0, 0, 0" ;;
    *) echo "unknown panel $panel" >&2; exit 2 ;;
  esac
  full=$(work_area)
  xmessage -title "skin panel" -geometry 40x40+0+0 -buttons "" panel >/dev/null 2>&1 &
  pids+=($!)
  find_panel() {
    local id
    for id in $(xq xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
      if xq xprop -id "$id" WM_NAME 2>/dev/null | grep -qF '"skin panel"'; then
        echo "$id"; return 0
      fi
    done
    return 1
  }
  wait_for 100 find_panel || { echo "the panel window did not appear" >&2; exit 1; }
  xq xprop -id "$(find_panel)" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "$strut"
  wait_for 50 sh -c "[ \"\$(timeout 5 xprop -root _NET_WORKAREA | grep -o '[0-9]\+' | head -4 | xargs)\" != \"$full\" ]" ||
    { echo "the panel did not shrink the work area" >&2; exit 1; }
  echo "panel at the $panel: work area $(work_area)"
fi

"$@" &
program=$!
pids+=($program)

# The program's window: a managed client whose caption is the program's.
find_window() {
  local id
  for id in $(xq xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    if xq xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF "\"$caption\""; then
      echo "$id"; return 0
    fi
  done
  return 1
}
wait_for 600 find_window || { echo "no window with the caption \"$caption\"" >&2; exit 1; }
window=$(find_window)

geometry() {
  xq xwininfo -id "$window" | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} /Map State:/ {m=$NF}
    END {print x, y, w, h, m}'
}
if [ $maximised = 1 ]; then
  read -r wx wy ww wh < <(work_area)
  expected="$wx $wy $ww $wh IsViewable"
  wait_for 100 sh -c "[ \"\$(timeout 5 xwininfo -id $window | awk '
    /Absolute upper-left X/ {x=\$NF} /Absolute upper-left Y/ {y=\$NF}
    /Width:/ {w=\$NF} /Height:/ {h=\$NF} /Map State:/ {m=\$NF}
    END {print x, y, w, h, m}')\" = \"$expected\" ]" ||
    { echo "not maximised to the work area ($expected): $(geometry)" >&2; exit 1; }
else
  wait_for 100 sh -c "timeout 5 xwininfo -id $window | grep -q IsViewable" ||
    { echo "the window was not shown" >&2; exit 1; }
  read -r wx wy _ _ < <(work_area)
  read -r sx sy _ _ _ < <(geometry)
  [ "$sx $sy" = "$wx $wy" ] ||
    { echo "FAIL the window starts at $sx,$sy, not at the work area's corner $wx,$wy" >&2; exit 1; }
fi
# Let the first frames settle before the picture is taken.
sleep 1
read -r x y w h _ < <(geometry)
mkdir -p "$(dirname "$shot")"
timeout 20 import -window root "$shot"
echo "window $window at $x,$y size ${w}x$h; screenshot $shot"
"$checker" "$shot" "$x" "$y" "$w" "$h" "${content[@]}"
fail() { echo "FAIL $*" >&2; exit 1; }
# Waits for the program to end by itself, with exit status 0.
expect_end() {
  for ((i = 0; i < 100; i++)); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "$1 did not end the program"
  status=0
  wait "$program" || status=$?
  [ $status = 0 ] || fail "the program ended with status $status after $1"
  echo "$1 ended the program"
}
if [ $mouse = 0 ]; then
  if [ $close_key = 1 ]; then
    xdo key ctrl+q
    expect_end "Ctrl+Q"
  fi
  exit 0
fi

bounds() { geometry | awk '{print $1, $2, $3, $4}'; }
# Waits for the window's bounds to become $1 ("x y w h").
wait_bounds() {
  for ((i = 0; i < 50; i++)); do
    [ "$(bounds)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Drags with the left button from the window-relative point ($1, $2) by ($3, $4).
drag() {
  read -r x y _ _ < <(bounds)
  xdo mousemove $((x + $1)) $((y + $2)) sleep 0.2 mousedown 1 sleep 0.2
  # A hand's first movement is a pixel or two; the move starts there.
  xdo mousemove $((x + $1 + 1)) $((y + $2)) sleep 0.2
  for step in 1 2 3 4; do
    xdo mousemove $((x + $1 + $3 * step / 4)) $((y + $2 + $4 * step / 4)) sleep 0.1
  done
  xdo mouseup 1 sleep 0.3
}
double_click() {
  read -r x y _ _ < <(bounds)
  xdo mousemove $((x + $1)) $((y + $2)) sleep 0.2 click --repeat 2 --delay 80 1 sleep 0.3
}

start=$(bounds)
read -r x y w h <<<"$start"
drag 40 12 60 40
wait_bounds "$start" || fail "a drag on the title mark moved the window: $(bounds)"
drag 300 14 60 40
# The window follows the pointer, give or take the pixel before the move took over.
near() { [ $(($1 - $2)) -le 2 ] && [ $(($2 - $1)) -le 2 ]; }
moved=
for ((i = 0; i < 50; i++)); do
  read -r mx my mw mh < <(bounds)
  if near "$mx" $((x + 60)) && near "$my" $((y + 40)) && [ "$mw $mh" = "$w $h" ]; then
    moved="$mx $my $mw $mh"; break
  fi
  sleep 0.1
done
[ -n "$moved" ] || fail "a drag on the title bar did not move the window by 60,40: $(bounds)"
echo "title bar drag moved the window to $moved"

read -r ax ay aw ah < <(work_area)
double_click 300 14
wait_bounds "$ax $ay $aw $ah" || fail "double click did not maximise to the work area: $(bounds)"
double_click 300 14
wait_bounds "$moved" || fail "second double click did not restore $moved: $(bounds)"
echo "double click maximised to the work area and restored"

# Minimise: the window is iconified; bring it back for the last step.
xdo mousemove $((mx + w - 1 - 54 - 6)) $((my + 15)) sleep 0.2 click 1 sleep 0.3
wait_for 50 sh -c "timeout 5 xprop -id $window WM_STATE | grep -q 'Iconic'" ||
  fail "the minimise button did not iconify the window"
echo "minimise iconified the window"
xdo windowactivate "$window" 2>/dev/null || xdo windowmap "$window"
wait_for 50 sh -c "timeout 5 xwininfo -id $window | grep -q IsViewable" || fail "the window did not come back"
sleep 0.3

if [ $close_key = 1 ]; then
  xdo key ctrl+q
  expect_end "Ctrl+Q"
else
  read -r x y w h < <(bounds)
  xdo mousemove $((x + w - 1 - 13 - 5)) $((y + 15)) sleep 0.2 click 1
  expect_end "the close button"
fi
