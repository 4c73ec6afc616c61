#!/usr/bin/env bash
# The win64 zip as a user unpacks it, into a folder whose path has a space and
# non-ASCII letters: the exe starts, shows its icon, and 終了 writes the
# settings file there. Then as Scoop's persist keeps it: the settings file is a
# hard link to the persisted copy, a choice is made in the menu, and after
# 終了 both paths still are one file holding the new choices.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../e2e/lib.sh"
version=$(head -n1 "$E2E_ROOT/VERSION")
zip=$E2E_ROOT/dist/release/Pointrix-$version-win64.zip
[[ -f $zip ]] || { echo "portable: $zip is missing (run scripts/release)" >&2; exit 1; }

e2e_init portable
folder="$E2E_WORK/Meine Programme äöü"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder" || e2e_fail "cannot unpack $zip"
E2E_APP_DIR=$folder/Pointrix
ini=$E2E_APP_DIR/PointrixSetting.ini
[[ -e $ini ]] && e2e_fail "the zip brings a settings file"

# choices FILE: the three values as "Inertia Jump Saver".
choices() {
  tr -d '\r' <"$1" | awk -F= '$1 == "Inertia" { i = $2 } $1 == "Jump" { j = $2 } $1 == "Saver" { s = $2 }
    END { print i, j, s }'
}
# run_and_exit [CHOICE]: starts the exe, waits for its icon, chooses CHOICE
# from the menu if given, then 終了, and waits for the end.
run_and_exit() {
  e2e_launch
  e2e_wait_process 30 || e2e_fail "the program did not start from $E2E_APP_DIR"
  e2e_wait_tray_icon 30 || e2e_fail "no icon in the notification area"
  if [[ -n ${1-} ]]; then
    e2e_choose "$1" || e2e_fail "choosing $1 failed"
  fi
  e2e_choose '終了' || e2e_fail "choosing 終了 failed"
  e2e_wait 10 "the program's end" e2e_program_ended || e2e_fail "choosing 終了 did not end the program"
}

run_and_exit
[[ -f $ini ]] || e2e_fail "終了 wrote no settings file into $E2E_APP_DIR"
[[ $(choices "$ini") == "0 0 0" ]] || e2e_fail "the settings file holds: $(od -c "$ini" | head -5)"
e2e_log "unpacked into '$folder': started, icon shown, settings written there"

persisted=$E2E_WORK/persist/PointrixSetting.ini
mkdir -p "${persisted%/*}"
printf '[Menu]\r\nSaver=1\r\n' >"$persisted"
rm -f "$ini"
ln "$persisted" "$ini"
run_and_exit 'カーソルジャンプ'
[[ $(stat -c %i "$ini") == "$(stat -c %i "$persisted")" ]] ||
  e2e_fail "the settings file is no longer a hard link to the persisted copy"
[[ $(choices "$persisted") == "0 1 1" ]] ||
  e2e_fail "the persisted copy holds: $(od -c "$persisted" | head -5)"
e2e_message_box_shown && e2e_fail "a message box (#32770) opened"
e2e_pass
