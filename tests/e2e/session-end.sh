#!/usr/bin/env bash
# The rest of a user's day, beyond the menu, on the real exe:
#  - another desktop holding the input for a while (the lock screen, a UAC
#    prompt), when Windows refuses the program's GetCursorPos and
#    SetCursorPos with ERROR_ACCESS_DENIED: no box, the effects pause, and
#    movement the program could not see gives no glide afterwards. Any other
#    failure still gives its one box. Wine never refuses: the probe points the
#    exe's imports of both calls at stand-ins that do;
#  - the end of the session as Windows sends it (log-off, shutdown, the
#    Restart Manager closing it before an update, an end another program
#    cancelled, the update's close while the menu is open) and WM_CLOSE from
#    outside (taskkill without /f): the choices
#    made through the menu are saved exactly as 終了 saves them, without a
#    box, and the program removes its icon and ends; a cancelled end changes
#    nothing. A settings file that cannot be written holds up no log-off.
# A process killed from outside writes nothing: jump.sh and settings-read.sh
# check that.
# Each case starts the program afresh. Every case runs; the test fails at the
# end with the list of the cases that failed, each failed check logged.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_init session-end
ini=$E2E_APP_DIR/PointrixSetting.ini
W=$E2E_WIDTH H=$E2E_HEIGHT
refs=$E2E_WORK/refs
mkdir -p "$refs"

# The failed checks of the current case.
problems=()
flunk() { e2e_log "FAILED: $*"; problems+=("$*"); }
# bytes FILE: the file's bytes on one line, or that there is none.
bytes() {
  if [[ -f $1 ]]; then od -An -c "$1" | tr -s ' \n' ' '; else echo "(no file)"; fi
}

# As root the permission bits stop no write: the file is made immutable then.
frozen=
freeze() {
  chmod a-w "$1" || return 1
  if (( EUID == 0 )); then
    chattr +i "$1" || { e2e_log "as root only an immutable file is unwritable, and chattr +i failed"; return 1; }
    frozen=$1
  fi
}
unfreeze() {
  [[ -n $frozen ]] && chattr -i "$frozen"
  frozen=
  return 0
}
trap 'rc=$?; unfreeze; (exit $rc); e2e_cleanup' EXIT

# fresh CASE [CONTENT]: the program started anew, nothing left of the case
# before, with the settings file holding CONTENT (printf format) or none.
fresh() {
  e2e_log "== $1"
  "$E2E_WINESERVER" -k 2>/dev/null
  e2e_wait 10 "the last case's processes to end" e2e_no_wine_left || return 1
  [[ -n $E2E_LAUNCH_PID ]] && wait "$E2E_LAUNCH_PID" 2>/dev/null
  E2E_LOG=$E2E_WORK/$1.log
  rm -f "$ini"
  [[ -n ${2-} ]] && printf "$2" >"$ini"
  # Where the refusal cases want it, placed while no effect runs.
  e2e_mouse_move 400 300
  E2E_WINEDEBUG=+systray e2e_launch
  e2e_wait_process || { flunk "the program did not start"; return 1; }
  e2e_wait_tray_icon || { flunk "no icon in the notification area"; return 1; }
  e2e_icon_registered || { flunk "the shell does not hold the program's icon"; return 1; }
}

# The program's state, read once: the open boxes and the refusal's figures.
state_boxes() { awk -F'\t' '$1 == "box" { print $2 "\t" $6 }' <<<"$1"; }
state_refusal() { awk -F'\t' '$1 == "refusal" { print $2, $3, $4, $5 }' <<<"$1"; }

# refuse MS CODE: the program's cursor calls fail with CODE for MS ms from
# now; returns once one of its ticks has been refused.
refuse() {
  local out
  out=$(e2e_probe refuse "$1" "$2") || { flunk "the probe could not refuse the cursor calls: $out"; return 1; }
  e2e_log "refusing the cursor calls for $1 ms with error $2"
  refused_once() { local c l g s; read -r c l g s <<<"$(e2e_refusal)"; (( g + s > 0 )); }
  e2e_wait 5 "a refused call" refused_once || { flunk "the program made no cursor call while refused"; return 1; }
}

# until_refusal_over: polls the program until the refusal is over; prints
# each box seen open meanwhile, "TITLE<tab>TEXT", once.
until_refusal_over() {
  local state code left=1 gets sets seen= deadline=$(( $(date +%s) + 30 ))
  while (( left > 0 )); do
    (( $(date +%s) < deadline )) || { e2e_log "the refusal did not end in 30 s"; return 1; }
    state=$(e2e_probe state) || { e2e_log "the probe could not read the program"; return 1; }
    seen+=$(state_boxes "$state")$'\n'
    read -r code left gets sets <<<"$(state_refusal "$state")"
    [[ -n $left ]] || { e2e_log "the program holds no refusal"; return 1; }
    sleep 0.2
  done
  e2e_log "refused: $gets reads and $sets moves"
  sort -u <<<"$seen" | sed '/^$/d'
}

# alive_with_icon WHEN: the process and its icon are still there.
alive_with_icon() {
  e2e_program_running || { flunk "the program ended $1"; return 1; }
  e2e_icon_registered || flunk "the shell no longer holds the icon $1"
  e2e_tray_icon_shown || flunk "the icon is no longer drawn $1"
}

# Refused with ERROR_ACCESS_DENIED, inertia on: the cursor is moved while
# the program cannot see it; once the refusal is over it must rest where it
# was put (the effect starts afresh), and a push glides again.
case_inertia_refused() {
  local boxes at
  fresh inertia-refused '[Menu]\r\nInertia=1\r\n' || return 1
  e2e_creep_to 400 300 2 || { flunk "could not bring the cursor to (400, 300)"; return 1; }
  refuse 4000 5 || return 1
  e2e_mouse_move 600 450
  boxes=$(until_refusal_over) || { flunk "could not follow the refusal"; return 1; }
  [[ -z $boxes ]] && boxes=$(e2e_boxes)
  [[ -z $boxes ]] || flunk "a box opened while the cursor calls were refused: $boxes"
  at=$(e2e_cursor_settle 700) || { flunk "the cursor did not rest after the refusal"; return 1; }
  [[ $at == "600 450" ]] ||
    flunk "the cursor put on (600, 450) while the program could not see it went on to ($at) afterwards"
  alive_with_icon "after the refusal" || return 1
  e2e_check_glide 30 "$E2E_WORK/inertia-refused-push.txt" >/dev/null ||
    flunk "after the refusal a push of 30 px did not glide 11 px"
  (( $(e2e_boxes_created) == 0 )) || flunk "message boxes opened: $(e2e_boxes_created)"
}

# Refused with ERROR_ACCESS_DENIED, jump and screen-saver corner on: the
# cursor is put on the left edge while the program cannot see it; no box,
# and once the refusal is over the jump wraps it.
case_jump_saver_refused() {
  local boxes
  fresh jump-saver-refused '[Menu]\r\nJump=1\r\nSaver=1\r\n' || return 1
  e2e_rest_at $((W / 2)) $((H / 2)) || { flunk "the cursor does not rest in the middle"; return 1; }
  refuse 4000 5 || return 1
  e2e_mouse_move 0 200
  boxes=$(until_refusal_over) || { flunk "could not follow the refusal"; return 1; }
  [[ -z $boxes ]] && boxes=$(e2e_boxes)
  [[ -z $boxes ]] || flunk "a box opened while the cursor calls were refused: $boxes"
  alive_with_icon "after the refusal" || return 1
  e2e_wait_cursor $((W - 2)) 200 ||
    flunk "the cursor put on (0, 200) while refused did not wrap once the refusal was over: it is at ($(e2e_mouse_pos))"
  (( $(e2e_boxes_created) == 0 )) || flunk "message boxes opened: $(e2e_boxes_created)"
}

# Another failure of the read, inertia on: one box with the system's error
# for the whole failing run, and the program goes on once it is closed.
case_other_error() {
  local code=${1:-1400} boxes text want
  fresh other-error '[Menu]\r\nInertia=1\r\n' || return 1
  e2e_creep_to 400 300 2 || { flunk "could not bring the cursor to (400, 300)"; return 1; }
  refuse 3000 "$code" || return 1
  e2e_wait 5 "the error box" e2e_box_open || flunk "no box while the cursor reads failed with error $code"
  until_refusal_over >/dev/null || { flunk "could not follow the refusal"; return 1; }
  e2e_hold 1 "the one box open" e2e_box_open || flunk "no box is open after the failing run"
  boxes=$(e2e_boxes)
  [[ $(wc -l <<<"$boxes") -eq 1 ]] || flunk "the boxes open: $boxes"
  IFS=$'\t' read -r _ _ _ _ text <<<"$boxes"
  want="システムエラー。コード：$code.\\r\\n"
  [[ $text == "$want"?* ]] || flunk "the box says \"$text\", not \"$want\" and the system's text"
  (( $(e2e_boxes_created) == 1 )) || flunk "message boxes opened: $(e2e_boxes_created), not one"
  if [[ -n $boxes ]]; then
    e2e_close_box gentle || { flunk "a click on OK did not close the box"; return 1; }
  fi
  alive_with_icon "after the failing run" || return 1
  e2e_check_glide 30 "$E2E_WORK/other-error-push.txt" >/dev/null ||
    flunk "after the failing run a push of 30 px did not glide 11 px"
}

# The choices every end case makes through the menu before the end: the
# screen-saver corner switched over and the jump on.
choose_all() {
  e2e_choose 'スクリーンセーバー起動' || { flunk "could not choose スクリーンセーバー起動"; return 1; }
  e2e_choose 'カーソルジャンプ' || { flunk "could not choose カーソルジャンプ"; return 1; }
}

# reference NAME CONTENT: what 終了 writes from the start CONTENT after the
# same choices, kept as $refs/NAME.
reference() {
  fresh "exit-$1" "$2" || return 1
  choose_all || return 1
  e2e_choose '終了' || { flunk "could not choose 終了"; return 1; }
  e2e_wait 10 "the program's end" e2e_program_ended || { flunk "終了 did not end the program"; return 1; }
  [[ -f $ini ]] || { flunk "終了 wrote no settings file"; return 1; }
  cp "$ini" "$refs/$1"
  e2e_log "終了 wrote: $(bytes "$ini")"
}

# ended_saved REF: the program ended by itself soon, wrote REF's bytes (or,
# with REF "unchanged", left the file as $E2E_WORK/before), removed its icon
# and opened no box.
ended_saved() {
  local want=$refs/$1 what="what 終了 writes"
  [[ $1 == unchanged ]] && want=$E2E_WORK/before what="what was there"
  e2e_wait 10 "the program's end" e2e_program_ended || flunk "the program did not end"
  cmp -s "$ini" "$want" || flunk "the settings file is not $what: $(bytes "$ini")"
  (( $(e2e_icon_deletions) > 0 )) || flunk "the program did not remove its icon"
  (( $(e2e_boxes_created) == 0 )) || flunk "message boxes opened: $(e2e_boxes_created)"
}

# end_case NAME START REF HOW...: from the settings file START ("" for none)
# the choices are made through the menu; then HOW, "endsession KIND" or
# "close", ends the program, which must save them as 終了 did into REF.
end_case() {
  local name=$1 start=$2 ref=$3; shift 3
  fresh "$name" "$start" || return 1
  choose_all || return 1
  if [[ $1 == close ]]; then
    local out
    out=$(e2e_probe close) || flunk "WM_CLOSE could not be posted to every window"
    e2e_log "WM_CLOSE posted:"$'\n'"$out"
  else
    e2e_end_session "${@:2}" || flunk "the end of the session was not answered in time with TRUE"
    # Once WM_ENDSESSION is answered Windows may end the process at any time.
    cmp -s "$ini" "$refs/$ref" ||
      flunk "the settings were not saved when WM_ENDSESSION was answered: $(bytes "$ini")"
  fi
  ended_saved "$ref"
}

# An update's close (the Restart Manager's messages) while the menu is open:
# the menu closes by itself, the choices are saved, the program ends. The
# menu's loop must not keep the program until somebody closes it.
case_menu_open() {
  fresh menu-open '[Menu]\r\nSaver=1\r\n' || return 1
  choose_all || return 1
  e2e_open_menu || { flunk "a right click on the icon opened no menu"; return 1; }
  e2e_end_session closeapp || flunk "the close for an update was not answered in time with TRUE"
  cmp -s "$ini" "$refs/saver" ||
    flunk "the settings were not saved when WM_ENDSESSION was answered: $(bytes "$ini")"
  ended_saved saver
}

# A log-off another program cancelled: nothing saved, the program runs on
# with its icon and effects; the log-off that follows saves and ends it.
case_cancelled() {
  local start='[Menu]\r\nSaver=1\r\n'
  fresh cancelled "$start" || return 1
  choose_all || return 1
  e2e_end_session logoff cancel || flunk "the cancelled end was not answered in time with TRUE"
  e2e_hold 2 "the program running" e2e_program_running || { flunk "the program ended on a cancelled end"; return 1; }
  cmp -s "$ini" <(printf "$start") || flunk "a cancelled end changed the settings file: $(bytes "$ini")"
  alive_with_icon "after a cancelled end" || return 1
  e2e_no_box_open || flunk "a box opened: $(e2e_boxes)"
  e2e_wrap 0 300 $((W - 2)) 300 || flunk "after a cancelled end (0, 300) did not wrap"
  e2e_end_session logoff || flunk "the log-off after it was not answered in time with TRUE"
  ended_saved saver
}

# A log-off with a settings file that cannot be written: every window answers
# in time, no box, the program ends and the file stays as it was.
case_unwritable() {
  fresh unwritable '[Menu]\r\nSaver=1\r\n' || return 1
  cp "$ini" "$E2E_WORK/before"
  freeze "$ini" || { flunk "could not make the settings file unwritable"; return 1; }
  choose_all || { unfreeze; return 1; }
  e2e_end_session logoff || flunk "a log-off with an unwritable settings file was not answered in time with TRUE"
  ended_saved unchanged
  unfreeze
  chmod u+w "$ini"
}

failed=()
run() {
  problems=()
  "$@"
  local rc=$?
  (( rc == 0 && ${#problems[@]} == 0 )) && return
  (( ${#problems[@]} )) || problems=("stopped (exit $rc)")
  e2e_screenshot "failed-$1-${2-}" >/dev/null 2>&1
  failed+=("${*:1:2}: $(IFS=';'; echo "${problems[*]}")")
}

run case_inertia_refused
run case_jump_saver_refused
run case_other_error 1400
run reference none ''
run reference saver '[Menu]\r\nSaver=1\r\n'
run end_case logoff '' none endsession logoff
run end_case shutdown '[Menu]\r\nSaver=1\r\n' saver endsession shutdown
run end_case closeapp '[Menu]\r\nSaver=1\r\n' saver endsession closeapp
run end_case close '' none close
run case_menu_open
run case_cancelled
run case_unwritable

if (( ${#failed[@]} )); then
  E2E_FAILED=1
  e2e_log "failed cases:"
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
e2e_pass
