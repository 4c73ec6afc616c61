#!/usr/bin/env bash
# One run of the real exe, started with no settings file, driven as a user
# drives it: the menu, each of its commands on the real cursor, the help box,
# a taskbar restart, and the exit, first into a settings path that cannot be
# written and then for real. The cases need no restart, so they share the run;
# each step says what failed.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init session
ini=$E2E_APP_DIR/PointrixSetting.ini
W=$E2E_WIDTH H=$E2E_HEIGHT
step() { e2e_log "-- $*"; }

# Wine ignores the screen-saver request; its message trace shows it was sent.
E2E_WINEDEBUG=+timestamp,+message${E2E_WINEDEBUG_MORE-} e2e_launch
e2e_wait_process || e2e_fail "the program did not start"

step "start without a settings file: the icon, no file, no box"
e2e_wait_tray_icon || e2e_fail "no icon in the notification area"
e2e_icon_registered || e2e_fail "the shell does not hold the program's icon"
[[ -e $ini ]] && e2e_fail "a settings file was created at start"
e2e_message_box_shown && e2e_fail "a message box opened at start"

step "a right click opens the menu with its eight items, none checked"
e2e_open_menu || e2e_fail "a right click on the icon opened no menu"
expected=$(printf '%s\t%s\t%s\n' \
  string disabled 'Pointrix   v.1.00' \
  separator - '' \
  string radio '慣性付加' \
  string radio 'カーソルジャンプ' \
  string - 'スクリーンセーバー起動' \
  separator - '' \
  string - 'ヘルプ' \
  string - '終了')
items=$(e2e_menu_items | cut -f1,2,4)
[[ $items == "$expected" ]] || e2e_fail "the menu holds:"$'\n'"$items"
e2e_close_menu || e2e_fail "a click beside the menu did not close it"

# choose ITEM CHECKS: the menu shows CHECKS ("Inertia Jump Saver", 1 or 0),
# as the commands before left them, a checked item of the radio pair with the
# radio mark; then ITEM is chosen.
choose() {
  local state items checks
  e2e_open_menu "$([[ $2 == 1* ]] && echo gentle)" || e2e_fail "a right click on the icon opened no menu"
  state=$(e2e_probe state)
  items=$(awk -F'\t' '$1 == "item" { print $2 "\t" $3 "\t" $4 "\t" $5 }' <<<"$state")
  checks=$(e2e_checks_of <<<"$items")
  [[ $checks == "$2" ]] ||
    e2e_fail "before $1 the menu's checks (Inertia Jump Saver) are $checks, expected $2; the probe read:"$'\n'"$state"
  awk -F'\t' '$2 ~ /checked/ && $4 != "スクリーンセーバー起動" && $2 !~ /radio/ { exit 1 }' <<<"$items" ||
    e2e_fail "a checked item of the radio pair has no radio mark"
  e2e_menu_click "$1" "$([[ $2 == 1* ]] && echo gentle)" || e2e_fail "could not click $1"
  e2e_wait 5 "the menu to close" e2e_menu_closed || e2e_fail "choosing $1 left the menu open"
}

step "カーソルジャンプ: every edge and corner wraps to the other side"
choose 'カーソルジャンプ' '0 0 0'
while read -r fx fy tx ty; do
  e2e_wrap "$fx" "$fy" "$tx" "$ty" || e2e_fail "($fx, $fy) did not wrap to ($tx, $ty)"
done <<EOT
0 384 $((W - 2)) 384
$((W - 1)) 384 1 384
512 0 512 $((H - 2))
512 $((H - 1)) 512 1
0 0 $((W - 2)) $((H - 2))
$((W - 1)) 0 1 $((H - 2))
0 $((H - 1)) $((W - 2)) 1
$((W - 1)) $((H - 1)) 1 1
EOT

step "慣性付加: takes the radio mark; a push of 30 px glides 11 px further and stops"
choose '慣性付加' '0 1 0'
# A jump there would be thrown on to the screen's edge: creep.
e2e_creep_to 400 300 2 || e2e_fail "could not bring the cursor to (400, 300)"
for dx in 30 -30; do
  e2e_check_glide "$dx" "$E2E_WORK/push$dx.txt" >/dev/null || e2e_fail "the push of $dx px did not glide 11 px"
done

step "慣性付加 again: off"
choose '慣性付加' '1 0 0'
e2e_check_push 30 0 "$E2E_WORK/push-off.txt" >/dev/null || e2e_fail "with inertia off a push of 30 px did not stay where it was pushed"

step "スクリーンセーバー起動: a rest in the bottom-left corner asks once a second"
choose 'スクリーンセーバー起動' '0 0 0'
e2e_rest_at 512 384 || e2e_fail "the cursor put on (512, 384) did not stay there"
no_requests() { [[ -z $(e2e_saver_requests) ]]; }
e2e_hold 2 "no request outside the corner" no_requests ||
  e2e_fail "a screen-saver request was sent with the cursor outside the corner"
e2e_rest_at 5 $((H - 5)) || e2e_fail "the cursor put in the corner did not stay there"
four_requests() { [[ $(e2e_saver_requests | wc -l) -ge 4 ]]; }
e2e_wait 7 "four screen-saver requests" four_requests ||
  e2e_fail "$(e2e_saver_requests | wc -l) screen-saver requests in 7 s in the corner"
e2e_rest_at 512 384 || e2e_fail "the cursor did not leave the corner"
# A tick under way may have read the corner before the move: one more request
# at most, then none.
n=$(( $(e2e_saver_requests | wc -l) + 1 ))
at_most_n() { (( $(e2e_saver_requests | wc -l) <= n )); }
e2e_hold 3 "no request after leaving the corner" at_most_n ||
  e2e_fail "screen-saver requests went on after the cursor left the corner: $(e2e_saver_requests | tr '\n' ' ')"
# Once a second: consecutive requests 0.8 to 1.2 s apart.
e2e_saver_requests | awk 'NR > 1 { d = $1 - p; if (d < 0.8 || d > 1.2) { print d; bad = 1 } } { p = $1 } END { exit bad }' ||
  e2e_fail "screen-saver requests not a second apart: $(e2e_saver_requests | tr '\n' ' ')"

step "ヘルプ: the help box, while the effects go on"
choose 'カーソルジャンプ' '0 0 1'
choose 'ヘルプ' '0 1 1'
e2e_wait 5 "the help box" e2e_box_open || e2e_fail "no help box"
IFS=$'\t' read -r title icon buttons _ text <<<"$(e2e_boxes)"
help='-----項目説明-----\r\n慣性付加…カーソルの動きに慣性をつけます\r\nカーソルジャンプ…画面の端に来たカーソルを反対の端に移動させます\r\nスクリーンセーバー起動…カーソルがウィンドウの左下に静止した時スクリーンセーバを起動します\r\n\r\n※慣性付加とカーソルジャンプは同時には設定できません'
[[ $title == 'Pointrixヘルプ' ]] || e2e_fail "the help box's title is \"$title\""
[[ $icon == information ]] || e2e_fail "the help box shows the $icon icon"
[[ $buttons != *,* && -n $buttons ]] || e2e_fail "the help box has the buttons \"$buttons\""
[[ $text == "$help" ]] || e2e_fail "the help box says: $text"
e2e_wrap 0 200 $((W - 2)) 200 || e2e_fail "no wrap while the help box is open"
[[ $(e2e_boxes | wc -l) -eq 1 ]] || e2e_fail "the help box is not the only box"
e2e_close_box || e2e_fail "a click on OK did not close the help box"

step "the icon deleted from outside comes back on \"TaskbarCreated\""
e2e_probe icon-delete || e2e_fail "could not delete the icon from outside"
e2e_wait 5 "the icon gone" e2e_icon_absent || e2e_fail "the deleted icon is still there"
e2e_probe broadcast || e2e_fail "could not broadcast TaskbarCreated"
e2e_wait 5 "the icon back" e2e_icon_registered || e2e_fail "the icon did not come back"
e2e_wait_tray_icon 15 || e2e_fail "the icon is registered but not drawn"

step "\"TaskbarCreated\" with the icon present: still one icon, no box"
e2e_probe broadcast || e2e_fail "could not broadcast TaskbarCreated"
# A re-added icon came back in about 0.35 s: for a second, watched all the
# while, the one icon stays and no second one comes beside it.
one_icon() {
  e2e_icon_registered && e2e_tray_icon_shown && ! e2e_tray_icon_shown $((E2E_TRAY_X - 20))
}
e2e_hold 1 "one icon, drawn, none beside it" one_icon || {
  e2e_icon_registered || e2e_fail "the icon is gone"
  e2e_tray_icon_shown || e2e_fail "the icon is no longer drawn"
  e2e_fail "a second icon is in the notification area"
}
e2e_no_box_open || e2e_fail "a box opened: $(e2e_boxes)"

step "終了 into a settings path that cannot be written: the error, the program stays"
mkdir "$ini" # a folder of that name: no file can be written there
choose '終了' '0 1 1'
e2e_check_write_error "$ini" || e2e_fail "the failed exit did not report and go on"
e2e_tray_icon_shown || e2e_fail "the icon is no longer drawn after the failed exit"

step "終了 once writable: the exact file, and the process ends"
rmdir "$ini"
choose '終了' '0 1 1'
e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
printf '[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n' >"$E2E_WORK/settings.expected"
cmp -s "$ini" "$E2E_WORK/settings.expected" || e2e_fail "the settings file holds: $(od -c "$ini" | head -5)"
e2e_pass
