#!/usr/bin/env bash
# The effects stand aside while the user or another program has the mouse or
# the screen, and act again once that ends. On the real exe, with the jump
# and the saver corner on, then the inertia: a held button (left, right,
# middle; the X mover presses it through XTest) at an edge, at a corner and
# during a glide, and either side button at an edge; another program's
# ClipCursor; its fullscreen topmost window in the foreground hiding the
# cursor and one showing it; a small window hiding it; the saver corner
# under these; an auto-hide bar, which Wine 8 cannot show (its
# SHAppBarMessage knows no ABM_GETAUTOHIDEBAREX), shown to the exe through
# its import by the probe's hook; and, not standing aside, a maximized
# window with a caption. Under Wine a SetCursorPos of the program is refused
# while a button is held or another process clips the cursor, so each check
# judges the program's own calls from its record (probe/aside.c), not the
# cursor's place. After each state the cursor, arriving at an edge again,
# wraps; a glide pushed again glides by its rule from rest.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init aside
printf '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n' >"$E2E_APP_DIR/PointrixSetting.ini"
e2e_launch
e2e_wait_process || e2e_fail "the program did not start"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"
W=$E2E_WIDTH H=$E2E_HEIGHT
y=$((H / 3))
step() { e2e_log "-- $*"; }
# Each case is independent of the others (each starts from a rest in the
# middle): a failed one is noted and the run goes on, so that one run shows
# every case that fails; the test fails at the end.
failed=()
fault() { e2e_log "FAULT: $*"; failed+=("$*"); }

# What the program sees with nothing else in the foreground: under Wine's
# virtual desktop the foreground window is then the desktop window, as large
# as the monitor; the effects must not take it for a fullscreen program.
e2e_log "the desktop as Wine shows it:"$'\n'"$(e2e_probe desktop)"
step "nothing else in the foreground: the jump wraps"
e2e_wrap 0 "$y" $((W - 2)) "$y" 15 || e2e_fail "(0, $y) did not wrap with nothing else in the foreground"

# aside STATE X Y HOLD AFTER SAVER: see probe/aside.c. HOLD 2.5 s and AFTER
# 3.5 s where the saver's corner (a second a tick, two ticks) is judged too.
aside() {
  local out
  out=$(e2e_check aside "$@") || return 1
  e2e_log "$(grep -E '^(state|aside) ' <<<"$out")"
}

# STATE X Y SAVER, and where (X, Y) wraps to once the cursor arrives there again.
while read -r state x yy saver tx ty; do
  step "$state with the cursor on ($x, $yy)$([[ $saver == 1 ]] && echo ", the saver's corner too")"
  if [[ $saver == 1 ]]; then
    aside "$state" "$x" "$yy" 2500 3500 1
  else
    aside "$state" "$x" "$yy" 600 1500 0
  fi || fault "the effects did not stand aside for $state at ($x, $yy), or did not start again after it"
  e2e_wrap "$x" "$yy" "$tx" "$ty" || fault "after $state, ($x, $yy) did not wrap to ($tx, $ty)"
done <<EOT
left 0 $y 0 $((W - 2)) $y
right 0 $y 0 $((W - 2)) $y
middle 0 $y 0 $((W - 2)) $y
x1 0 $y 0 $((W - 2)) $y
x2 0 $y 0 $((W - 2)) $y
left $((W - 1)) 0 0 1 $((H - 2))
right $((W - 1)) 0 0 1 $((H - 2))
middle $((W - 1)) 0 0 1 $((H - 2))
clip:0,0,$((W / 2)),$H 0 $y 0 $((W - 2)) $y
clip:0,0,$((W / 2)),$H 0 $((H - 1)) 1 $((W - 2)) 1
hidden 0 $y 0 $((W - 2)) $y
hidden 0 $((H - 1)) 1 $((W - 2)) 1
small-hidden 0 $((H - 1)) 1 $((W - 2)) 1
shown $((W - 1)) $y 0 1 $y
shown 0 $((H - 1)) 1 $((W - 2)) 1
autohide:left 0 $y 0 $((W - 2)) $y
EOT

step "an auto-hide bar on the left edge: the jump leaves that edge alone and wraps the others"
if e2e_probe autohide left >/dev/null; then
  e2e_check rest 0 "$y" 1500 >/dev/null || fault "(0, $y) was wrapped over the auto-hide bar"
else
  fault "the probe could not show the exe an auto-hide bar on the left"
fi
while read -r fx fy tx ty; do
  e2e_wrap "$fx" "$fy" "$tx" "$ty" || fault "with an auto-hide bar on the left, ($fx, $fy) did not wrap to ($tx, $ty)"
done <<EOT
$((W - 1)) $y 1 $y
512 0 512 $((H - 2))
512 $((H - 1)) 512 1
EOT
e2e_probe autohide none >/dev/null || e2e_fail "the probe could not take the auto-hide bar away"

step "another program's maximized window with a caption is no fullscreen program: the jump wraps"
exec {other_in}> >(cd "$E2E_WORK" && WINEDEBUG=-all exec "$E2E_WINE64" "$E2E_PROBE_DIR/otherapp.exe" >other.txt 2>>probe.log)
echo maximized >&"$other_in"
e2e_wait 10 "the maximized window" grep -q '^ok window' "$E2E_WORK/other.txt" ||
  e2e_fail "otherapp.exe did not open its maximized window: $(cat "$E2E_WORK/other.txt")"
e2e_log "$(e2e_probe desktop | grep '^foreground ')"
e2e_wrap 0 "$y" $((W - 2)) "$y" || fault "(0, $y) did not wrap with a maximized window in front"
echo quit >&"$other_in"
exec {other_in}>&-

step "inertia: a held button stops a glide, and after it a push glides from rest"
e2e_choose "慣性付加" || e2e_fail "could not switch inertia on"
for button in left right middle; do
  e2e_creep_to 300 300 2 || e2e_fail "could not bring the cursor to (300, 300)"
  if out=$(e2e_check aside-glide "$button" 60); then
    e2e_log "$(grep -E '^(state|aside-glide) ' <<<"$out")"
  else
    fault "the inertia set the cursor while $button was held, or moved it after"
  fi
  e2e_check_glide 30 "$E2E_WORK/glide-$button.txt" >/dev/null ||
    fault "after $button was let go, a push of 30 px did not glide 11 px"
done

(( ${#failed[@]} == 0 )) || e2e_fail "${#failed[@]} case(s) failed:"$'\n'"$(printf '  %s\n' "${failed[@]}")"
e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
e2e_program_running || e2e_fail "the program exited by itself"
e2e_pass
