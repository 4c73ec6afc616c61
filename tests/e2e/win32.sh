#!/usr/bin/env bash
# The 32-bit exe, the one that runs on both 32- and 64-bit Windows.
# Statically: a PE32 GUI program with its icon, version and manifest
# resources that imports known system DLLs only.
# Then it runs, under 32-bit Wine emulated by qemu (scripts/wine32-setup): it
# starts, its icon is there, the jump wraps, a right click opens the menu and
# 終了 writes the settings file. Emulation is slow (the first start took 70 s
# on a quiet machine, over 4 minutes on a busy one): every wait is generous.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$root/dist/win32/Pointrix.exe

fail() { echo "win32: FAIL: $*" >&2; exit 1; }
[[ -f $exe ]] || fail "$exe is missing (build the win32 preset)"

headers=$(i686-w64-mingw32-objdump -p "$exe") || fail "objdump cannot read $exe"
grep -q 'file format pei-i386' <<<"$headers" || fail "not a PE32 (i386) executable"
grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not the GUI subsystem"
# Only the DLLs the system always takes from its own folder.
"$root/scripts/check-imports" "$exe" >/dev/null || fail "$("$root/scripts/check-imports" "$exe")"
resources=$(wrestool -l "$exe") || fail "wrestool cannot list the resources"
grep -q -- "--type=14 --name='MAINICON'" <<<"$resources" || fail "no MAINICON icon group"
grep -q -- '--type=16 ' <<<"$resources" || fail "no version resource"
grep -q -- '--type=24 ' <<<"$resources" || fail "no manifest"
echo "win32: $exe is a PE32 GUI exe with its icon, version and manifest, importing known system DLLs only"

template=$("$root/scripts/wine32-setup" --prefix) || fail "32-bit Wine cannot run here (see above)"
export POINTRIX_WINE_TEMPLATE_ROOT=${template%/*}
export E2E_EXE=$exe E2E_WINE=/usr/lib/wine/wine
. "$here/lib.sh"

e2e_init win32
ini=$E2E_APP_DIR/PointrixSetting.ini
printf '[Menu]\r\nJump=1\r\n' >"$ini"
t0=$(date +%s)
e2e_launch
e2e_wait_process 120 || e2e_fail "the program did not start"
e2e_wait_window TaskTrayHandle 540 || e2e_fail "no hidden tray window"
e2e_wait_tray_icon 120 || e2e_fail "no icon in the notification area"
e2e_log "icon shown $(( $(date +%s) - t0 )) s after the start"

# The probe's record needs a 64-bit program: here the X pointer alone, put
# in the middle (no effect moves it there) and then on the left edge.
y=$((E2E_HEIGHT / 3))
e2e_mouse_move $((E2E_WIDTH / 2)) "$y"
e2e_wait 60 "the cursor in the middle" e2e_cursor_at $((E2E_WIDTH / 2)) "$y" || e2e_fail "the cursor did not stay in the middle"
e2e_mouse_move 0 "$y"
e2e_wait 60 "the wrap" e2e_cursor_at $((E2E_WIDTH - 2)) "$y" || e2e_fail "the cursor did not wrap: it is at $(e2e_mouse_pos)"

e2e_right_click_tray
e2e_wait 120 "the tray menu" e2e_menu_open || e2e_fail "a right click on the icon opened no menu"
e2e_click_last_item || e2e_fail "the open menu has no place"
e2e_wait 240 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
cmp -s "$ini" <(printf '[Menu]\r\nJump=1\r\nInertia=0\r\nSaver=0\r\n') || e2e_fail "the settings file holds: $(od -c "$ini" | head -5)"
e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
e2e_pass
