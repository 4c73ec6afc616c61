#!/usr/bin/env bash
# The MSI's Startup choice and its replacements under Wine, one fresh prefix a
# case: STARTUP=0 and 1 on a first install, given to an installed copy (a
# change), to a newer version (an upgrade, which must follow the choice and
# not the old product's features) and kept by runs without it; the win32 and
# win64 builds of one version replacing each other; the Apps & Features entry
# (icon, links, folder); and each uninstall leaving no shortcut, value or
# empty folder behind.
#
# Like Windows, Wine reads no Condition table when ADDLOCAL, REMOVE or
# REINSTALL is set. Wine 8 does not run MigrateFeatureStates at all
# ("unhandled msi action"), so an upgrade here follows STARTUP whatever the
# Upgrade table says, and it shows no full UI: the reduced UI (/qr) still runs
# the UI sequence, whose feature requests the execute sequence then follows. tests/release/msi_check.py
# reads the package itself for the rules Windows keeps.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../e2e/lib.sh"
version=$(head -n1 "$E2E_ROOT/VERSION")
release=${POINTRIX_RELEASE_DIR:-$E2E_ROOT/dist/release}
for arch in win32 win64; do
  [[ -f $release/Pointrix-$version-$arch.msi ]] ||
    { echo "msi-choices: $release/Pointrix-$version-$arch.msi is missing (run scripts/release)" >&2; exit 1; }
done
. "$E2E_ROOT/packaging/release.conf"

e2e_init msi-choices
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
declare -A msis=([cur32]=$release/Pointrix-$version-win32.msi [cur64]=$release/Pointrix-$version-win64.msi)
declare -A exes versions=([cur32]=$version [cur64]=$version [new64]=$newer)
for arch in win32 win64; do
  unzip -q "$release/Pointrix-$version-$arch.zip" -d "$E2E_WORK/stage-$arch" ||
    e2e_fail "cannot unpack the $arch zip"
  exes[$arch]=$E2E_WORK/stage-$arch/Pointrix/Pointrix.exe
done
exes[cur32]=${exes[win32]} exes[cur64]=${exes[win64]} exes[new64]=${exes[win64]}
# The newer build: the same files, a test-only version bump.
msis[new64]=$E2E_WORK/Pointrix-$newer-win64.msi
"$E2E_ROOT/scripts/msi" win64 "$newer" "$E2E_WORK/stage-win64/Pointrix" "${msis[new64]}" ||
  e2e_fail "building the $newer MSI failed"
# Both again in a folder that makes their paths at least 200 characters long:
# Wine 8's msi upgrades from no path of more than 142 (bench/msi-path-length.sh),
# so these pass only through e2e_msiexec's copy to C:\pkg.
far=$E2E_WORK/far
while (( ${#far} + 25 < 200 )); do far+=/a-folder-to-make-the-path-long; done
mkdir -p "$far" && cp "${msis[cur64]}" "${msis[new64]}" "$far/" || e2e_fail "cannot copy the MSIs to $far"
msis[far64]=$far/${msis[cur64]##*/} msis[farnew64]=$far/${msis[new64]##*/}
exes[far64]=${exes[win64]} exes[farnew64]=${exes[win64]} versions[far64]=$version versions[farnew64]=$newer
e2e_log "the far packages' paths have ${#msis[far64]} and ${#msis[farnew64]} characters"
declare -A codes
for m in "${!msis[@]}"; do
  codes[$m]=$(msiinfo export "${msis[$m]}" Property | tr -d "\r" | awk -F"\t" '$1 == "ProductCode" { print $2 }')
  [[ -n ${codes[$m]} ]] || e2e_fail "${msis[$m]} has no ProductCode"
done

# A case's steps, one a word, ';' between them:
#   i MSI [PROP=V...]  a quiet install that must succeed     x MSI  its uninstall
#   i-refused MSI      a quiet install that must fail
#   u MSI [PROP=V...]  an install with the reduced UI (/qr), which runs the UI
#                      sequence before the execute sequence, as a double-click does
#   on / off           the Startup shortcut there (to the installed exe) or not,
#                      with the saved choice 1 or 0, the exe and the Start menu
#   is MSI             the one product installed is MSI's, with MSI's exe
#   arp                Apps & Features' icon, links and folder
#   gone               nothing of the package left: files, shortcuts, values, folders
#   stray              a Pointrix.lnk in the Startup folder that no feature of
#                      the product installed (as a path that skips the Startup
#                      feature's own removal would leave it)
cases=(
  "first install without Startup, uninstall|i cur64 STARTUP=0; off; is cur64; x cur64; gone"
  "first install with Startup, Apps & Features entry|i cur64 STARTUP=1; on; arp; x cur64; gone"
  "changes on the installed copy, runs without STARTUP keep the choice|i cur64; on; i cur64 STARTUP=0; off; i cur64; off; i cur64 STARTUP=1; on; i cur64; on; i cur64 STARTUP=0; off; i cur64 STARTUP=1; on; x cur64; gone"
  "uninstall after a change to 0|i cur64; on; i cur64 STARTUP=0; off; x cur64; gone"
  "STARTUP=1 given again to a copy that has the shortcut keeps it|i cur64 STARTUP=1; on; i cur64 STARTUP=1; on; x cur64; gone"
  "a Startup shortcut outside the feature goes with the uninstall|i cur64 STARTUP=0; off; stray; x cur64; gone"
  "and with the upgrade's removal of the old build|i cur64 STARTUP=0; stray; i new64 STARTUP=0; off; is new64; x new64; gone"
  "upgrade given STARTUP=1 after STARTUP=0|i cur64 STARTUP=0; off; i new64 STARTUP=1; on; is new64; x new64; gone"
  "upgrade given STARTUP=0 after the default|i cur64; on; i new64 STARTUP=0; off; is new64; x new64; gone"
  "upgrade without STARTUP keeps 1|i cur64; on; i new64; on; is new64; arp; x new64; gone"
  "win64 over win32 of the same version|i cur32; on; is cur32; i cur64; on; is cur64; x cur64; gone"
  "win32 over win64 of the same version keeps STARTUP=0|i cur64 STARTUP=0; off; i cur32; off; is cur32; x cur32; gone"
  "win32 of the same version over a newer win64 is refused|i new64; i-refused cur32; on; is new64; x new64; gone"
  "install, upgrade and uninstall from a path of over 200 characters|i far64; on; i farnew64; on; is farnew64; x farnew64; gone"
  "with the UI: first install with STARTUP=0, then STARTUP=1|u cur64 STARTUP=0; off; u cur64 STARTUP=1; on; x cur64; gone"
  "with the UI: first install without STARTUP, STARTUP=0, an upgrade without it|u cur64; on; u cur64 STARTUP=0; off; u new64; off; is new64; x new64; gone"
)

user=
dir= menu= startup=
# fresh_prefix NAME: ends the last case's prefix and starts the next in a new copy.
fresh_prefix() {
  if [[ -n ${WINEPREFIX-} ]]; then
    "$E2E_WINESERVER" -k 2>/dev/null
    e2e_wait 20 "the last prefix to stop" e2e_no_wine_left || e2e_fail "the last case's prefix did not stop"
    rm -rf "$WINEPREFIX"
  fi
  "$E2E_ROOT/scripts/wine-prefix" --copy "$E2E_WORK/$1" >/dev/null || e2e_fail "no Wine prefix"
  export WINEPREFIX=$E2E_WORK/$1
  user=$WINEPREFIX/drive_c/users/$(id -un)
  dir=$user/AppData/Local/Programs/Pointrix
  menu=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Pointrix.lnk
  startup=$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/StartUp/Pointrix.lnk
}


# reg FILE KEY [NAME]: a value of Wine's registry file (or, without NAME,
# every "name=value" of KEY), as written there.
reg() { /usr/bin/python3 - "$@" <<'EOF'
import sys
path, key = sys.argv[1], sys.argv[2].lower()
name = sys.argv[3] if len(sys.argv) > 3 else None
section = None
for line in open(path, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("["):
        section = line[1:line.index("]")].replace("\\\\", "\\").lower()
    elif section == key and line.startswith('"') and "=" in line:
        k, _, v = line[1:].partition('"=')
        v = v[1:-1].replace("\\\\", "\\") if v.startswith('"') else v
        if name is None:
            print(f"{k}={v}")
        elif k == name:
            print(v)
EOF
}
# The installed products' codes, as the uninstall entries name them (a
# 32-bit package's under Wow6432Node).
installed_codes() {
  grep -ohE '^\[Software\\\\(Wow6432Node\\\\)?Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\\{[0-9A-F-]+\}\]' \
    "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | grep -oE '\{[0-9A-F-]+\}' | sort -u | tr '\n' ' '
}
# entry CODE [NAME]: a value of the product's uninstall entry.
entry() {
  local key
  for key in 'Software\Microsoft\Windows\CurrentVersion\Uninstall' \
             'Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'; do
    [[ -n $(reg "$WINEPREFIX/system.reg" "$key\\$1") ]] && { reg "$WINEPREFIX/system.reg" "$key\\$1" "${@:2}"; return; }
  done
}
# packed {GUID}: the form Windows Installer names its registry keys in (each
# group reversed, the last two byte by byte).
packed() { /usr/bin/python3 -c '
import sys
g = sys.argv[1].strip("{}").replace("-", "")
print(g[7::-1] + g[11:7:-1] + g[15:11:-1] + "".join(g[i + 1] + g[i] for i in range(16, 32, 2)))' "$1"; }
# unix_path 'C:\x\y': where Wine keeps that file.
unix_path() { local p=${1//\\//}; printf '%s/drive_%s%s\n' "$WINEPREFIX" "${p:0:1}" "${p:2}" | sed 's|/drive_C|/drive_c|'; }

points_at_exe() {
  local target workdir exe_dos="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Pointrix\\Pointrix.exe"
  { read -r target; read -r workdir; } < <(/usr/bin/python3 "$here/release_check.py" lnk "$1")
  [[ $target == "$exe_dos" && ${workdir%\\} == "${exe_dos%\\*}" ]] ||
    e2e_fail "${1##*/Programs/} points at '$target' in '$workdir', not at $exe_dos"
}

check_choice() { # on|off
  local want=$1 saved
  [[ -f $dir/Pointrix.exe && -f $menu ]] || e2e_fail "no exe or Start-menu shortcut"
  points_at_exe "$menu"
  saved=$(reg "$WINEPREFIX/user.reg" 'Software\Pointrix' Startup)
  if [[ $want == on ]]; then
    [[ -f $startup ]] || e2e_fail "no Startup shortcut"
    points_at_exe "$startup"
    [[ $saved == 1 ]] || e2e_fail "the Startup shortcut is there, but the saved choice is '$saved'"
  else
    [[ -e $startup ]] && e2e_fail "the Startup shortcut is there"
    [[ $saved == 0 ]] || e2e_fail "no Startup shortcut, but the saved choice is '$saved'"
  fi
}

check_is() { # MSI
  [[ $(installed_codes) == "${codes[$1]} " ]] ||
    e2e_fail "installed: $(installed_codes), not only ${codes[$1]} ($1)"
  cmp -s "$dir/Pointrix.exe" "${exes[$1]}" || e2e_fail "the installed exe is not $1's"
  [[ $(entry "${codes[$1]}" DisplayVersion) == "${versions[$1]}" ]] ||
    e2e_fail "the entry of $1 does not say version ${versions[$1]}"
}

check_arp() {
  local code icon
  code=$(installed_codes); code=${code% }
  e2e_log "Apps & Features: $(entry "$code" | tr '\n' ' ')"
  [[ $(entry "$code" URLInfoAbout) == "$homepage" ]] ||
    e2e_fail "the entry's URLInfoAbout is not $homepage"
  [[ $(entry "$code" HelpLink) == "$homepage" ]] ||
    e2e_fail "the entry's HelpLink is not $homepage"
  [[ $(entry "$code" InstallLocation) == \
     "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Pointrix\\" ]] ||
    e2e_fail "the entry's InstallLocation is not the install folder"
  # Windows Installer keeps the product's icon (ARPPRODUCTICON) with its
  # registration, under the packed product code; Apps & Features shows it.
  icon=$(reg "$WINEPREFIX/user.reg" "Software\\Microsoft\\Installer\\Products\\$(packed "$code")" ProductIcon)
  [[ -n $icon ]] || e2e_fail "the product's registration has no ProductIcon"
  cmp -s "$(unix_path "$icon")" "$dir/Pointrix.exe" || e2e_fail "the product's icon $icon is not the exe"
}

check_gone() {
  local f
  [[ -z $(installed_codes) ]] || e2e_fail "after the uninstall, installed: $(installed_codes)"
  for f in "$dir/Pointrix.exe" "$dir/README.txt" "$dir/LICENSE.txt" "$menu" "$startup"; do
    [[ -e $f ]] && e2e_fail "the uninstall left ${f#"$user"/}"
  done
  # No settings file was written: both folders were empty and go too.
  [[ -e $user/AppData/Local/Programs ]] && e2e_fail "the uninstall left $(find "$user/AppData/Local/Programs" | sed "s|$user/||")"
  [[ -z $(reg "$WINEPREFIX/user.reg" 'Software\Pointrix') ]] ||
    e2e_fail "the uninstall left HKCU\\Software\\Pointrix: $(reg "$WINEPREFIX/user.reg" 'Software\Pointrix' | tr '\n' ' ')"
}

# ui_install MSI [PROP=V...]: /qr, logged; the log must show the UI sequence's
# own action StartupSeen (the execute sequence has none of that name), or the
# run proved nothing about that sequence.
ui_logs=0
ui_install() {
  local log="C:\\ui$((++ui_logs)).log"
  e2e_msiexec /i "${msis[$1]}" "${@:2}" /qr /l*v "$log" || e2e_fail "$name: $step failed"
  grep -aqE '^Action start [0-9:]+: StartupSeen\.' "$(unix_path "$log")" ||
    e2e_fail "$name: $step ran no UI sequence (its log $log names no StartupSeen)"
}

n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  name=${c%%|*}
  e2e_log "case $n: $name"
  fresh_prefix "case$n"
  IFS=';' read -ra steps <<<"${c#*|}"
  for step in "${steps[@]}"; do
    read -ra w <<<"$step"
    case ${w[0]} in
      i) e2e_msiexec /i "${msis[${w[1]}]}" "${w[@]:2}" /qn || e2e_fail "$name: $step failed" ;;
      i-refused) e2e_msiexec /i "${msis[${w[1]}]}" "${w[@]:2}" /qn && e2e_fail "$name: $step was not refused" ;;
      u) ui_install "${w[1]}" "${w[@]:2}" ;;
      x) e2e_msiexec /x "${msis[${w[1]}]}" /qn || e2e_fail "$name: $step failed" ;;
      on|off) check_choice "${w[0]}" ;;
      is) check_is "${w[1]}" ;;
      arp) check_arp ;;
      gone) check_gone ;;
      stray) mkdir -p "${startup%/*}" && cp "$menu" "$startup" || e2e_fail "cannot put a stray shortcut into the Startup folder" ;;
      *) e2e_fail "unknown step '$step'" ;;
    esac
  done
  e2e_log "case $n passed"
done
e2e_pass
