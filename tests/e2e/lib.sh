# End-to-end helpers for the real exe under Wine. Source it from a test:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_init jump             # private Xvfb + Wine prefix + app folder, cleanup trap
#   e2e_launch                # starts Pointrix.exe on the Wine desktop
#   e2e_wait_window TaskTrayHandle 10 || e2e_fail "no tray window"
#   ...
#   e2e_pass
#
# Each test runs its own copy of the exe in its own folder ($E2E_APP_DIR), so the
# settings file it writes never touches dist/ or another test. Everything the
# test started is ended by PID or by its private WINEPREFIX, never by name.
# Artifacts (logs, screenshots) stay in $E2E_WORK when the test fails.
#
# Window checks read Wine's window-creation trace of the program: the class
# names it registers are there, including "#32770" (message boxes), which the
# X side cannot tell apart.
#
# The cursor's moves and the checks of where it goes are compiled code: the
# probe (probe/motion.c) times and judges them against the program's own
# record of its ticks, and the X mover (xmover.c), started here per test,
# moves the X pointer for it. Clicks are xdotool's.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_WINE64=/usr/lib/wine/wine64
E2E_WINESERVER=/usr/lib/wine/wineserver
# The loader that starts the program: /usr/lib/wine/wine for a 32-bit exe.
E2E_WINE=${E2E_WINE:-$E2E_WINE64}
E2E_EXE=${E2E_EXE:-$E2E_ROOT/dist/win64/Pointrix.exe}
# The Windows-side probe (tests/e2e/probe), built by the win64 preset.
E2E_PROBE_DIR=${E2E_PROBE_DIR:-$E2E_ROOT/build/win64/tests/e2e/probe}
E2E_WIDTH=1024
E2E_HEIGHT=768
# How long a start may take before it counts as failed: seconds on an idle
# machine, but over 15 s seen while other builds loaded both cores.
E2E_START_SECS=${E2E_START_SECS:-60}
# Where a 16 px notification-area icon sits on a 1024x768 Wine desktop.
E2E_TRAY_X=1013
E2E_TRAY_Y=757

E2E_NAME=
E2E_WORK=
E2E_APP_DIR=
E2E_LOG=
E2E_XVFB_PID=
E2E_XMOVER_PID=
E2E_XMOVER=$E2E_ROOT/build/e2e/xmover
E2E_LAUNCH_PID=
E2E_FAILED=0

e2e_log() { printf '[%s %s] %s\n' "$E2E_NAME" "$(date +%T)" "$*" >&2; }

# e2e_init NAME: work folder, display, prefix, app folder; installs the cleanup trap.
e2e_init() {
  E2E_NAME=$1
  [[ -f $E2E_EXE ]] || { echo "e2e: $E2E_EXE is missing (build the win64 preset)" >&2; exit 1; }
  mkdir -p "$E2E_ROOT/build/e2e"
  E2E_WORK=$(mktemp -d "$E2E_ROOT/build/e2e/$E2E_NAME.XXXXXX")
  E2E_APP_DIR=$E2E_WORK/app
  E2E_LOG=$E2E_WORK/wine.log
  trap e2e_cleanup EXIT
  trap 'E2E_FAILED=1; exit 130' INT
  trap 'E2E_FAILED=1; exit 143' TERM
  e2e_start_xvfb
  e2e_start_xmover
  e2e_prefix
  mkdir -p "$E2E_APP_DIR"
  cp "$E2E_EXE" "$E2E_APP_DIR/"
}

e2e_start_xvfb() {
  local fdfile=$E2E_WORK/display
  # -displayfd picks a free display: parallel tests never collide.
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-${E2E_WIDTH}x${E2E_HEIGHT}}x24" -nolisten tcp -noreset \
    3>"$fdfile" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  e2e_wait 10 "Xvfb display" test -s "$fdfile" || { e2e_log "Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -n1 "$fdfile")
}

# The X mover (tests/e2e/xmover.c) makes the probe's moves of the pointer;
# built here on first use and after a change, as the host's own program.
e2e_start_xmover() {
  local src=$E2E_ROOT/tests/e2e/xmover.c
  if [[ ! -x $E2E_XMOVER || $src -nt $E2E_XMOVER ]]; then
    cc -O2 -Wall -Wextra -Werror -o "$E2E_XMOVER.$$" "$src" -lXtst -lX11 && mv -f "$E2E_XMOVER.$$" "$E2E_XMOVER" ||
      { e2e_log "cannot build the X mover (libx11-dev, libxtst-dev)"; exit 1; }
  fi
  mkdir -p "$E2E_WORK/mover"
  # shellcheck disable=SC2086 # the origin is two numbers or nothing
  "$E2E_XMOVER" "$E2E_WORK/mover" ${E2E_XMOVER_ORIGIN-} 2>>"$E2E_WORK/xmover.log" &
  E2E_XMOVER_PID=$!
  e2e_wait 5 "the X mover" test -p "$E2E_WORK/mover/reply" || { e2e_log "the X mover did not start"; exit 1; }
  export E2E_MOVER="Z:${E2E_WORK//\//\\}\\mover"
}

# Several monitors (a run started by e2e_init_monitors instead of e2e_init).
# Wine 8 has no setting for a monitor layout and its virtual desktop is
# always one monitor; without that desktop and with XRandR off, its X11
# driver takes the monitors from Xinerama, whose library a stand-in of the
# tests' own replaces (tests/e2e/xinerama). The X server then has one screen
# as large as the heads' bounding box.
E2E_SCREEN=            # the X screen "WxH" when it is not the primary's size
E2E_XMOVER_ORIGIN=     # "DX DY": the X root place of Windows' (0, 0)
E2E_HEADS=             # "WxH+X+Y;..." in X root coordinates, the primary first
E2E_MONITORS=          # the same as the probe prints them: "monitor L T R B primary|-" lines
E2E_XINERAMA_DIR=$E2E_ROOT/build/e2e/xinerama

# e2e_init_monitors NAME HEADS: as e2e_init, on a desktop of the monitors
# HEADS ("WxH+X+Y;..." on the X root window, the first the primary), e.g.
# "1024x768+800+0;800x600+0+168": the primary 1024x768 with an 800x600
# monitor left of it whose bottom is level with the primary's. E2E_WIDTH
# and E2E_HEIGHT become the primary's size. The probe and the X mover work
# in Windows' coordinates, negative left of and above the primary; xdotool
# and X window geometries stay in the root window's. Without the virtual
# desktop Wine keeps the notification area in a window of its own ("Wine
# System Tray"), so the icon is seen through the probe, not at E2E_TRAY_X.
e2e_init_monitors() {
  local name=$1 head w h x y ox='' oy='' right=0 bottom=0 heads flag=primary
  local re='^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$'
  E2E_HEADS=$2 E2E_MONITORS=
  IFS=';' read -ra heads <<<"$E2E_HEADS"
  for head in "${heads[@]}"; do
    [[ $head =~ $re ]] || { echo "e2e: bad head \"$head\" in \"$E2E_HEADS\"" >&2; exit 64; }
    w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
    [[ -z $ox ]] && { ox=$x oy=$y E2E_WIDTH=$w E2E_HEIGHT=$h; }
    (( x + w > right )) && right=$((x + w))
    (( y + h > bottom )) && bottom=$((y + h))
    E2E_MONITORS+="monitor $((x - ox)) $((y - oy)) $((x - ox + w)) $((y - oy + h)) $flag"$'\n'
    flag=-
  done
  E2E_SCREEN=${right}x${bottom}
  E2E_XMOVER_ORIGIN="$ox $oy"
  e2e_build_xinerama || exit 1
  export E2E_XINERAMA_HEADS=$E2E_HEADS
  export LD_LIBRARY_PATH=$E2E_XINERAMA_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  e2e_init "$name"
  e2e_prefix_without_desktop
  e2e_start_cover
}

# The probe's window over the whole virtual screen (probe.c, "cover"): with
# no virtual desktop it is what lets Wine see each move of the X pointer,
# also while the inertia effect sets the cursor every tick. Ended with the
# test's prefix.
e2e_start_cover() {
  e2e_probe cover >"$E2E_WORK/cover.txt" &
  e2e_wait 30 "the probe's cover window" grep -q '^cover ' "$E2E_WORK/cover.txt" ||
    { e2e_log "the probe's cover window did not open"; exit 1; }
}

# The stand-in libXinerama.so.1, built on first use and after a change, as
# the X mover is.
e2e_build_xinerama() {
  local src=$E2E_ROOT/tests/e2e/xinerama/xinerama-heads.c lib=$E2E_XINERAMA_DIR/libXinerama.so.1
  [[ -f $lib && ! $src -nt $lib ]] && return 0
  mkdir -p "$E2E_XINERAMA_DIR"
  cc -O2 -Wall -Wextra -Werror -shared -fPIC -Wl,-soname,libXinerama.so.1 -o "$lib.$$" "$src" &&
    mv -f "$lib.$$" "$lib" || { echo "e2e: cannot build the Xinerama stand-in (libx11-dev)" >&2; return 1; }
}

# The copied prefix without its virtual desktop, and Wine's X11 driver
# taking the monitors from Xinerama rather than XRandR: written into the
# registry file before any Wine process of the test starts (a "reg" run
# would already open the virtual desktop).
e2e_prefix_without_desktop() {
  local reg=$WINEPREFIX/user.reg
  awk '
    /^\[/ { explorer = ($1 == "[Software\\\\Wine\\\\Explorer]") }
    explorer && /^"Desktop"=/ { dropped = 1; next }
    { print }
    END {
      print ""
      print "[Software\\\\Wine\\\\X11 Driver]"
      print "\"UseXRandR\"=\"N\""
      exit !dropped
    }' "$reg" >"$reg.new" && mv -f "$reg.new" "$reg" ||
    { e2e_log "could not set the prefix up for several monitors: no Desktop value in $reg"; exit 1; }
}

# e2e_check_monitors: Windows shows exactly the monitors of E2E_HEADS, the
# first the primary; otherwise logs the probe's reading and fails.
e2e_check_monitors() {
  local out want got n
  out=$(e2e_probe monitors)
  want=$(sort <<<"${E2E_MONITORS%$'\n'}")
  n=$(wc -l <<<"$want")
  got=$(grep '^monitor ' <<<"$out" | sort)
  if [[ $got != "$want" ]] || ! grep -qx "count $n" <<<"$out" ||
     ! grep -qx "primary $E2E_WIDTH $E2E_HEIGHT" <<<"$out"; then
    e2e_log "Wine does not show the monitors $E2E_HEADS; expected:"$'\n'"count $n"$'\n'"primary $E2E_WIDTH $E2E_HEIGHT"$'\n'"$want"$'\n'"the probe read:"$'\n'"$out"
    return 1
  fi
  e2e_log "the monitors as Windows shows them:"$'\n'"$out"
}

# e2e_end_program: ends the program's processes from outside and waits
# until they are gone (its settings are not saved).
e2e_end_program() {
  local pids
  pids=$(e2e_program_pids)
  [[ -n $pids ]] || { e2e_log "the program is not running"; return 1; }
  kill -KILL $pids
  [[ -n $E2E_LAUNCH_PID ]] && wait "$E2E_LAUNCH_PID" 2>/dev/null
  E2E_LAUNCH_PID=
  e2e_wait 10 "the program's end" e2e_program_ended
}

e2e_prefix() {
  "$E2E_ROOT/scripts/wine-prefix" --copy "$E2E_WORK/prefix" >/dev/null ||
    { e2e_log "no Wine prefix"; exit 1; }
  export WINEPREFIX=$E2E_WORK/prefix
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset WAYLAND_DISPLAY
}

# e2e_launch [args...]: starts the app folder's exe. The template makes every
# program run on the 1024x768 "shell" desktop with a taskbar. Extra Wine trace
# channels go in E2E_WINEDEBUG (e.g. "+message").
e2e_launch() {
  local dbg="-all,trace+win${E2E_WINEDEBUG:+,$E2E_WINEDEBUG}"
  (cd "$E2E_APP_DIR" && WINEDEBUG=$dbg exec "$E2E_WINE" "$E2E_APP_DIR/Pointrix.exe" "$@") \
    >>"$E2E_LOG" 2>&1 &
  E2E_LAUNCH_PID=$!
}

# e2e_wait SECONDS DESCRIPTION CMD...: polls CMD every 0.1 s until it succeeds.
e2e_wait() {
  local secs=$1 what=$2; shift 2
  local deadline=$(( $(date +%s%N) + secs * 1000000000 ))
  until "$@" >/dev/null 2>&1; do
    if (( $(date +%s%N) > deadline )); then
      e2e_log "timed out after ${secs}s waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

# e2e_hold SECONDS DESCRIPTION CMD...: CMD must hold at every poll for SECONDS.
e2e_hold() {
  local secs=$1 what=$2; shift 2
  local deadline=$(( $(date +%s%N) + secs * 1000000000 ))
  while (( $(date +%s%N) < deadline )); do
    "$@" >/dev/null 2>&1 || { e2e_log "stopped holding: $what"; return 1; }
    sleep 0.1
  done
}

# Linux PIDs of the program's processes in this test's prefix.
e2e_program_pids() {
  local f p cmd
  for p in $(e2e_prefix_pids); do
    cmd=$(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline") || continue
    [[ ${cmd,,} == *pointrix.exe* ]] && echo "$p"
  done
  return 0
}
# Linux PIDs of every process running in this test's prefix (not this shell).
e2e_prefix_pids() {
  local f p
  for f in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
    p=${f#/proc/}; p=${p%/environ}
    [[ $p == "$$" || $p == "$BASHPID" ]] || echo "$p"
  done
}
e2e_program_running() { [[ -n $(e2e_program_pids) ]]; }
e2e_wait_process() { e2e_wait "${1:-$E2E_START_SECS}" "the program's process" e2e_program_running; }

# e2e_window_created CLASS: the program created a window of that class.
# Popup menus ("#32768") are made inside Wine without that trace; an open one
# is an untitled, viewable X window of the program.
e2e_window_created() {
  local cls=$1 pat
  case $cls in
    '#32770') pat=' #8002 ' ;;           # the dialog atom, as Wine traces it
    '#32768') e2e_menu_open; return ;;
    *) pat=" L\"$cls\" " ;;
  esac
  grep 'WIN_CreateWindowEx' "$E2E_LOG" 2>/dev/null | grep -qiF -- "$pat"
}

# The program's viewable top-level X windows larger than 1x1, one a line:
# "ID WxH+X+Y TITLE" (Wine names each X window's class after the exe).
e2e_program_x_windows() {
  local line id geom title
  xwininfo -root -tree 2>/dev/null | grep -iF '("pointrix.exe"' | while read -r line; do
    id=${line%% *}
    geom=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$line" | head -n1)
    [[ -z $geom || $geom == 1x1+* ]] && continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    title=$(sed -n 's/^[^"]*"\([^"]*\)": (.*/\1/p' <<<"$line")
    echo "$id $geom $title"
  done
}
e2e_menu_open() { e2e_program_x_windows | grep -qE '^[^ ]+ [^ ]+ $'; }
# The open menu's place as "X Y W H" (items are then clicked by coordinates).
e2e_menu_rect() {
  local geom
  geom=$(e2e_program_x_windows | awk 'NF == 2 { print $2; exit }')
  [[ $geom =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}
# Clicks the open menu's last item (終了) by the menu's X window alone, where
# the probe cannot help (a 32-bit program).
e2e_click_last_item() {
  local mx my mw mh rect
  rect=$(e2e_menu_rect) || return 1
  read -r mx my mw mh <<<"$rect"
  [[ -n $mh ]] || return 1
  # At the menu's bottom, above its frame.
  e2e_click 1 $((mx + mw / 2)) $((my + mh - 10))
}
e2e_program_ended() { ! e2e_program_running; }
e2e_wait_window() { e2e_wait "${2:-10}" "a window of class $1" e2e_window_created "$1"; }
e2e_message_box_shown() { e2e_window_created '#32770'; }

# Cursor helpers (X pointer and Wine's cursor agree).
# e2e_mouse_move X Y: the X mover puts the pointer on (X, Y), as a mouse
# does; where the program may not be able to see it (refused calls, no
# program yet), nothing is judged. e2e_rest_at judges a move that must stay.
e2e_mouse_move() {
  local out
  out=$(e2e_probe move "$1" "$2") || { e2e_log "the X mover did not move to ($1, $2): ${out:-the probe printed nothing}"; return 1; }
}
e2e_mouse_pos() { # prints "X Y"
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  echo "$X $Y"
}
# e2e_click BUTTON [X Y]: 1 left, 3 right.
e2e_click() {
  [[ $# -ge 3 ]] && e2e_mouse_move "$2" "$3"
  xdotool click "$1"
}
e2e_right_click_tray() { e2e_click 3 "$E2E_TRAY_X" "$E2E_TRAY_Y"; }

# e2e_screenshot NAME [WxH+X+Y]: saves $E2E_WORK/NAME.png, prints its path.
e2e_screenshot() {
  local out=$E2E_WORK/$1.png
  if [[ -n ${2-} ]]; then
    import -display "$DISPLAY" -window root -crop "$2" +repage "$out"
  else
    import -display "$DISPLAY" -window root "$out"
  fi
  echo "$out"
}

# The notification area's icon cell is one flat taskbar colour while empty.
# e2e_tray_icon_shown [X]: the cell centred at X (default: the first cell).
e2e_tray_icon_shown() {
  local shot colours x=${1:-$E2E_TRAY_X}
  shot=$(e2e_screenshot tray-cell "16x16+$((x - 8))+$((E2E_TRAY_Y - 8))") || return 1
  colours=$(convert "$shot" -format '%k' info:) || return 1
  (( colours > 2 ))
}
e2e_wait_tray_icon() { e2e_wait "${1:-$E2E_START_SECS}" "the tray icon" e2e_tray_icon_shown; }

# e2e_probe CMD: runs the probe on the program's desktop (see probe.c).
# The probe keeps the path of its hook DLL (beside its exe) and the X mover's
# folder (E2E_MOVER) in MAX_PATH buffers: from a checkout whose path makes
# either longer, it cannot work, and says nothing clear; this says it.
e2e_probe() {
  [[ -f $E2E_PROBE_DIR/probe.exe && -f $E2E_PROBE_DIR/probe_hook.dll ]] ||
    { e2e_log "the probe is missing from $E2E_PROBE_DIR (build the win64 preset)"; return 70; }
  local hook="Z:${E2E_PROBE_DIR//\//\\}\\probe_hook.dll"
  (( ${#hook} < 260 && ${#E2E_MOVER} < 260 )) || {
    e2e_log "the checkout's path is too long for the probe: $hook has ${#hook} characters and" \
      "E2E_MOVER ${#E2E_MOVER}, at most 259 each; clone to a path at least $(( ${#hook} > ${#E2E_MOVER} ?
      ${#hook} - 259 : ${#E2E_MOVER} - 259 )) characters shorter"
    return 70
  }
  # What it says on stderr (its own "probe:" lines, Wine's loader) goes to
  # probe.log, and into the test's log when it failed (but for 2, no
  # program yet or any more, which waits poll for): a probe that could not
  # connect prints nothing else.
  # A run that failed having printed nothing at all, on either stream, has
  # judged nothing (now and then under Wine the probe's process ends so,
  # at once): it is made again, once, and logged. A failure the probe
  # reports, and the commands that say nothing when they fail
  # (icon-delete, broadcast), fail again.
  local err=$E2E_WORK/probe.err.$BASHPID out=$E2E_WORK/probe.out.$BASHPID rc try
  for try in 1 2; do
    WINEDEBUG=${E2E_PROBE_WINEDEBUG:--all} "$E2E_WINE64" "$E2E_PROBE_DIR/probe.exe" "$@" 2>"$err" | tee "$out"
    rc=${PIPESTATUS[0]}
    (( rc != 0 && try == 1 )) && [[ ! -s $out && ! -s $err ]] || break
    e2e_log "probe $*: ended with $rc having printed nothing: made again"
    echo "$E2E_NAME: probe $*: silent: ended with $rc having printed nothing" >>"${E2E_RETRY_LOG:-/dev/null}"
  done
  if [[ -s $err ]]; then
    cat "$err" >>"$E2E_WORK/probe.log"
    (( rc == 0 || rc == 2 )) || e2e_log "probe $* (exit $rc) said on stderr:"$'\n'"$(tail -n 20 "$err")"
  fi
  rm -f "$err" "$out"
  return "$rc"
}
e2e_icon_registered() { e2e_probe icon >/dev/null; }
e2e_icon_absent() { ! e2e_icon_registered && ! e2e_tray_icon_shown; }
# The open menu's items, one a line: "KIND<tab>FLAGS<tab>X Y W H<tab>TEXT",
# KIND string or separator, FLAGS from radio,checked,disabled or "-".
e2e_menu_items() { e2e_probe state | awk -F'\t' '$1 == "item" { print $2 "\t" $3 "\t" $4 "\t" $5 }'; }
# The open message boxes, one a line: "TITLE<tab>ICON<tab>BUTTONS<tab>X Y W H
# of the first button<tab>TEXT", CR, LF, tab and backslash in texts written as
# \r, \n, \t, \\.
e2e_boxes() { e2e_probe state | awk -F'\t' '$1 == "box" { print $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6 }'; }
# e2e_close_box [gentle]: closes the one open box with a click on its (first)
# button ("gentle" as for e2e_menu_click). Keys typed with xdotool do not
# reach Wine's windows on this bare X server: a user's mouse does.
e2e_close_box() {
  local title icon buttons rect text x y w h
  local boxes
  boxes=$(e2e_boxes) || { e2e_log "the probe could not read the boxes"; return 1; }
  IFS=$'\t' read -r title icon buttons rect text <<<"$boxes"
  read -r x y w h <<<"$rect"
  [[ -n $h ]] || { e2e_log "no box to close"; return 1; }
  e2e_click_at $((x + w / 2)) $((y + h / 2)) "${1-}" || return 1
  e2e_wait 5 "the box to close" e2e_no_box_open
}
e2e_no_box_open() { local b; b=$(e2e_boxes) && [[ -z $b ]]; }
e2e_box_open() { local b; b=$(e2e_boxes) && [[ -n $b ]]; }

# e2e_open_menu [gentle]: opens the tray menu with a right click and waits
# until the program's thread has it open, so that the probe sees its items.
# While the inertia effect runs, a jump to the icon glides on past it (and
# with the jump effect too, on round the screen): "gentle" creeps there and
# clicks once the cursor rests.
e2e_open_menu() {
  if [[ ${1-} == gentle ]]; then
    # The icon is 10 px from two edges: the last stretch in 1 px steps, so
    # that no glide reaches an edge (with the jump effect on as well, the two
    # would throw the cursor about for good).
    e2e_creep_to $((E2E_TRAY_X - 60)) $((E2E_TRAY_Y - 60)) 4 || return 1
    E2E_CREEP_STEP=1 e2e_creep_to "$E2E_TRAY_X" "$E2E_TRAY_Y" 2 || return 1
    xdotool click 3
  else
    e2e_right_click_tray
  fi
  e2e_wait 10 "the tray menu" e2e_menu_has_items || return 1
}
e2e_menu_has_items() { [[ $(e2e_menu_items | wc -l) -gt 0 ]]; }
# A click beside the menu closes it (keys do not reach it, see e2e_close_box).
# Not while the inertia effect runs: Wine's menu then misses the click.
e2e_close_menu() {
  e2e_click 1 $((E2E_WIDTH / 2)) $((E2E_HEIGHT / 3))
  e2e_wait 5 "the menu to close" e2e_menu_closed
}
e2e_menu_closed() { ! e2e_menu_open; }
# e2e_menu_click TEXT [gentle]: clicks the open menu's item with that caption
# in its middle. While the inertia effect runs, a jump to the item throws the
# cursor on before Wine's menu sees the button go up: "gentle" creeps there
# and clicks once the cursor rests.
e2e_menu_click() {
  local kind flags rect text x y w h state rc
  state=$(e2e_probe state)
  rc=$?
  while IFS=$'\t' read -r kind flags rect text; do
    [[ $text == "$1" ]] || continue
    read -r x y w h <<<"$rect"
    e2e_click_at $((x + w / 2)) $((y + h / 2)) "${2-}"
    return
  done < <(awk -F'\t' '$1 == "item" { print $2 "\t" $3 "\t" $4 "\t" $5 }' <<<"$state")
  e2e_log "the open menu has no item \"$1\"; the probe (exit $rc) read:"$'\n'"$state"
  return 1
}
# e2e_choose TEXT: opens the menu and chooses an item, as a user does.
e2e_choose() {
  e2e_open_menu || return 1
  e2e_menu_click "$1" || return 1
  e2e_wait 5 "the menu to close" e2e_menu_closed
}
# The menu's checks of the three choices, as "Inertia Jump Saver", 1 or 0 each.
e2e_menu_checks() { e2e_menu_items | e2e_checks_of; }
# The same from e2e_menu_items lines on stdin.
e2e_checks_of() {
  awk -F'\t' '
    $4 == "慣性付加" { i = ($2 ~ /checked/) }
    $4 == "カーソルジャンプ" { j = ($2 ~ /checked/) }
    $4 == "スクリーンセーバー起動" { s = ($2 ~ /checked/) }
    END { print i + 0, j + 0, s + 0 }'
}

# The moves below are the probe's (tests/e2e/probe/motion.c): it moves the
# cursor, follows it and judges each check against the program's own record
# of its timer ticks and cursor calls, on one clock. The shell only says what
# to check.

# e2e_check PROBE-ARGS...: runs one of the probe's checks. A check that fails
# where the record shows a race the program's rules allow (a move that fell
# inside one of its ticks: exit 4) is logged with that evidence, counted and
# made once more (after E2E_BEFORE_RETRY, when set, see below); a second
# race fails, as does a race beyond
# E2E_MAX_RACES in one test run. Prints the probe's output. Each retry, and
# each warp Wine sent back, is also a line of E2E_RETRY_LOG when set
# (scripts/test counts them in its summary).
E2E_MAX_RACES=${E2E_MAX_RACES:-3}
# e2e_retry_counts LOG: what an E2E_RETRY_LOG holds, in words, for the
# summaries of scripts/test and bench/e2e-repeat.sh.
e2e_retry_counts() {
  printf '%s checks made again after a race, %s warps sent back by Wine, %s silent probe runs made again' \
    "$(grep -c ': race:' "$1")" "$(grep -c ': echo:' "$1")" "$(grep -c ': silent:' "$1")"
}
e2e_check() {
  local out rc try races
  for try in 1 2; do
    out=$(e2e_probe "$@")
    rc=$?
    (( rc == 4 )) || break
    e2e_log "probe $*: a race, try $try:"$'\n'"$(grep -E '^(race|fault):' <<<"$out")"
    echo "$E2E_NAME: probe $*: $(grep -m1 '^race:' <<<"$out")" | tee -a "$E2E_WORK/races" >>"${E2E_RETRY_LOG:-/dev/null}"
    races=$(wc -l <"$E2E_WORK/races")
    if (( races > E2E_MAX_RACES )); then
      e2e_log "$races races in this run, more than the $E2E_MAX_RACES allowed"
      break
    fi
    # A check that starts from a place the caller set up is made again from
    # there: E2E_BEFORE_RETRY is the command that sets it up again.
    if [[ -n ${E2E_BEFORE_RETRY-} ]] && (( try == 1 )); then
      $E2E_BEFORE_RETRY || { e2e_log "could not set up again for probe $*: $E2E_BEFORE_RETRY"; break; }
    fi
  done
  # A button Wine showed down before the check began (see MotionBegin).
  grep -q '^wait:' <<<"$out" && e2e_log "probe $*: $(grep '^wait:' <<<"$out")"
  # A warp of the program that Wine's desktop sent back once (see motion.c).
  if grep -q '^echo:' <<<"$out"; then
    e2e_log "probe $*: Wine's desktop sent a warp back:"$'\n'"$(grep '^echo:' <<<"$out")"
    grep '^echo:' <<<"$out" | sed "s|^|$E2E_NAME: probe $*: |" | tee -a "$E2E_WORK/echoes" >>"${E2E_RETRY_LOG:-/dev/null}"
  fi
  if (( rc != 0 )); then
    [[ -n $out ]] || out="fault: the probe printed nothing: it ended before it could judge"
    e2e_log "probe $* failed (exit $rc):"$'\n'"$(grep -vE '^track ' <<<"$out")"
    (( rc == 4 )) && rc=1
  fi
  printf '%s\n' "$out"
  return "$rc"
}

e2e_cursor_at() { [[ $(e2e_mouse_pos) == "$1 $2" ]]; }
# e2e_wait_cursor X Y [SECONDS]: the cursor comes to (X, Y) within SECONDS.
e2e_wait_cursor() {
  local out
  out=$(e2e_probe reach "$1" "$2" $(( ${3:-3} * 1000 ))) || { e2e_log "$out"; return 1; }
}

# e2e_rest_at X Y: puts the cursor on (X, Y) and requires it to stay there
# 300 ms. Only for places that no running effect moves: any move is logged
# and fails, unless the record shows a tick that read the earlier place.
e2e_rest_at() { e2e_check rest "$1" "$2" >/dev/null; }

# e2e_wrap FX FY TX TY [SECONDS]: with the jump effect on, after a rest in
# the middle of the screen, the cursor put on (FX, FY) must come to (TX, TY)
# within SECONDS (default 1) and stay there.
e2e_wrap() {
  e2e_check wrap "$1" "$2" "$3" "$4" $(( ${5:-1} * 1000 )) $((E2E_WIDTH / 2)) $((E2E_HEIGHT / 2)) >/dev/null
}

# e2e_click_at X Y [gentle]: a left click there, "gentle" as for e2e_menu_click.
e2e_click_at() {
  if [[ ${3-} == gentle ]]; then
    e2e_creep_to "$1" "$2" 3 || return 1
    xdotool click 1
  else
    e2e_click 1 "$1" "$2"
  fi
}

# e2e_creep_to X Y [SLACK]: brings the cursor to rest within SLACK pixels of
# (X, Y) in small steps, so that the inertia effect gathers little velocity.
# E2E_CREEP_STEP caps each step (default 6 px): with 1 px steps the inertia
# effect gathers no more than a few pixels of glide.
e2e_creep_to() {
  local out
  out=$(e2e_probe creep "$1" "$2" "${3:-0}" "${E2E_CREEP_STEP:-6}") ||
    { e2e_log "$out"; return 1; }
}

# e2e_cursor_settle [MS]: waits until the cursor has not moved for MS
# milliseconds (default 500) and prints "X Y"; fails after 20 s without rest.
e2e_cursor_settle() {
  local out
  out=$(e2e_probe settle "${1:-500}") || { e2e_log "$out"; return 1; }
  echo "$out"
}

# e2e_check_push DX GLIDE FILE: once the cursor has rested, a push of DX px
# must come to rest GLIDE px further on the same row within 2 s. FILE gets
# "MS X Y" per place the cursor took after the push; prints "X0 Y0 X1 Y1".
# Each tick of the inertia must move the cursor as its rule makes it from
# that tick's own reads. A push undone by a tick that read the place from
# before it and moved the cursor after it (the program's rules allow it) is
# made again, once; nothing else is. With E2E_PUSH=vpush the push goes DX px
# down a column instead.
e2e_check_push() {
  local out rc
  out=$(e2e_check "${E2E_PUSH:-push}" "$1" "$2")
  rc=$?
  awk '$1 == "track" { print $2, $3, $4 }' <<<"$out" >"$3"
  (( rc == 0 )) || return "$rc"
  awk '$1 == "push" { print $2, $3, $4, $5 }' <<<"$out"
}

# e2e_check_glide DX FILE: with the inertia effect on, a push of DX = 30 or
# -30 px must come to rest 11 px further on the same row.
e2e_check_glide() { e2e_check_push "$1" $(( $1 > 0 ? 11 : -11 )) "$2"; }

# "CODE MS-LEFT GETS SETS" of the refusal set up in the program by
# "e2e_probe refuse MS [CODE]": the program's GetCursorPos and SetCursorPos
# calls refused since.
e2e_refusal() {
  e2e_probe state | awk -F'\t' '$1 == "refusal" { print $2, $3, $4, $5; found = 1 } END { exit !found }'
}

# e2e_end_session logoff|shutdown|closeapp [cancel]: sends every top-level
# window of the program WM_QUERYENDSESSION and then WM_ENDSESSION, as Windows
# does at a log-off or a shutdown and its Restart Manager before an update
# (closeapp); "cancel" as when another program refused to end. Fails unless
# each window answered each message within 5 s and every WM_QUERYENDSESSION
# with TRUE. The probe's lines are logged, "query|end HWND CLASS ANSWER".
e2e_end_session() {
  local out rc bad
  out=$(e2e_probe endsession "$@")
  rc=$?
  e2e_log "end of session ($*):"$'\n'"$out"
  [[ $out == *query* ]] || { e2e_log "the probe found no top-level window of the program (exit $rc)"; return 1; }
  (( rc != 3 )) || { e2e_log "not every window answered within 5 s"; return 1; }
  (( rc == 0 )) || { e2e_log "the probe failed (exit $rc)"; return 1; }
  bad=$(awk -F'\t' '$1 == "query" && $4 != 1' <<<"$out")
  [[ -z $bad ]] || { e2e_log "WM_QUERYENDSESSION was not answered TRUE: $bad"; return 1; }
}

# How many times the program asked the shell to delete its icon (NIM_DELETE).
# Needs E2E_WINEDEBUG="+systray" at the launch. Under Wine the notification
# area drops the icon of a window that is gone by itself, so an icon no longer
# drawn after the end does not show that the program removed it: this does.
e2e_icon_deletions() {
  grep -acF 'trace:systray:Shell_NotifyIconW dwMessage = 2,' "$E2E_LOG" 2>/dev/null
}

# How many message boxes the program has opened since its launch.
e2e_boxes_created() {
  grep -a 'WIN_CreateWindowEx' "$E2E_LOG" 2>/dev/null | grep -cF ' #8002 '
}

# e2e_check_write_error INI: after a 終了 that cannot write INI, the error box
# names its full path; a click closes it, and the program and its icon stay.
e2e_check_write_error() {
  local winpath boxes text
  e2e_wait 5 "the error box" e2e_box_open || { e2e_log "no error box"; return 1; }
  winpath="Z:${1//\//\\}"
  boxes=$(e2e_boxes) || { e2e_log "the probe could not read the boxes"; return 1; }
  IFS=$'\t' read -r _ _ _ _ text <<<"$boxes"
  [[ $text == "${winpath//\\/\\\\} に書き込めません" ]] || { e2e_log "the error box says: $text"; return 1; }
  e2e_close_box || { e2e_log "a click on OK did not close the error box"; return 1; }
  e2e_hold 1 "the program running" e2e_program_running || { e2e_log "the program ended after the failed exit"; return 1; }
  e2e_icon_registered || { e2e_log "the icon went with the failed exit"; return 1; }
}

# Wine's uptime stamps of the program's screen-saver requests, one a line.
# Needs E2E_WINEDEBUG="+timestamp,+message" at the launch; each sent
# WM_SYSCOMMAND/SC_SCREENSAVE gives one "sent" line.
e2e_saver_requests() {
  grep -aF 'WM_SYSCOMMAND sent from self wp=0000f140' "$E2E_LOG" 2>/dev/null | cut -d: -f1
}

# e2e_msiexec ARGS...: Windows Installer, away from the display (no desktop to
# outlive it); waits until the prefix runs nothing, returns msiexec's status.
# A package given by its unix path is copied to C:\pkg\NAME.msi in the prefix
# and named so, as a user's Downloads folder would be: Wine 8's msi crashes
# upgrading from a long path (bench/msi-path-length.sh), and a checkout's
# paths can be long. One name is one copy, so an /x by the package's path
# names the copy its /i installed from.
e2e_msiexec() {
  local rc arg name args=() pkg=$WINEPREFIX/drive_c/pkg
  for arg in "$@"; do
    if [[ $arg == *.[mM][sS][iI] && -f $arg ]]; then
      name=${arg##*/}
      mkdir -p "$pkg" || e2e_fail "cannot make C:\\pkg in the prefix"
      if [[ -e $pkg/$name ]]; then
        cmp -s "$arg" "$pkg/$name" || e2e_fail "C:\\pkg\\$name is another package than $arg"
      else
        cp "$arg" "$pkg/$name" || e2e_fail "cannot copy $arg to C:\\pkg"
      fi
      arg="C:\\pkg\\$name"
    fi
    args+=("$arg")
  done
  e2e_log "msiexec ${args[*]}"
  env -u DISPLAY WINEDEBUG=-all "$E2E_WINE64" msiexec "${args[@]}" >>"$E2E_WORK/msiexec.log" 2>&1
  rc=$?
  timeout 120 "$E2E_WINESERVER" -w || e2e_fail "the prefix still runs something after msiexec $*"
  return "$rc"
}

e2e_fail() {
  E2E_FAILED=1
  e2e_log "FAIL: $*"
  exit 1
}
e2e_pass() {
  e2e_log "PASS"
  exit 0
}

e2e_cleanup() {
  local rc=$?
  # A caller under set -e must not stop half-way through the cleanup.
  set +e
  trap - EXIT INT TERM
  (( rc != 0 )) && E2E_FAILED=1
  if (( E2E_FAILED )) && [[ -n ${DISPLAY-} && -n $E2E_XVFB_PID ]]; then
    e2e_screenshot failure >/dev/null 2>&1 && e2e_log "screenshot: $E2E_WORK/failure.png"
  fi
  if [[ -n ${WINEPREFIX-} && $WINEPREFIX == "$E2E_WORK"/* ]]; then
    "$E2E_WINESERVER" -k >/dev/null 2>&1
    e2e_wait 10 "wineserver exit" e2e_no_wine_left || true
  fi
  [[ -n $E2E_LAUNCH_PID ]] && { kill "$E2E_LAUNCH_PID" 2>/dev/null; wait "$E2E_LAUNCH_PID" 2>/dev/null; }
  [[ -n $E2E_XMOVER_PID ]] && { kill "$E2E_XMOVER_PID" 2>/dev/null; wait "$E2E_XMOVER_PID" 2>/dev/null; }
  if [[ -n $E2E_XVFB_PID ]]; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
  fi
  if (( E2E_FAILED )); then
    [[ -s $E2E_LOG ]] && { e2e_log "last Wine output:"; tail -n 20 "$E2E_LOG" | grep -v ':trace:' >&2; }
    rm -rf "${E2E_WORK:?}/prefix"
    e2e_log "artifacts kept in $E2E_WORK"
  else
    rm -rf "$E2E_WORK"
  fi
  exit "$rc"
}

# No process of this prefix is left (the server and every Wine process).
e2e_no_wine_left() { [[ -z $(e2e_prefix_pids) ]]; }
