#!/usr/bin/env bash
# How long may the path of an MSI be that Wine's msiexec installs and upgrades
# from? Builds two test-only versions of the release's win64 MSI, then for a
# length N puts both at a unix path of N characters (msiexec sees it as
# Z:\..., N + 2) and, in a fresh prefix, installs the older and upgrades to
# the newer from there. Bisects the shortest N that fails, for a first
# install alone, for the upgrade, and for an upgrade with only the older
# (old-far) or only the newer (new-far) package at N, and prints each try.
#
#   [MODES='install upgrade old-far new-far'] bench/msi-path-length.sh [LOW HIGH]
#   (LOW and HIGH: unix path lengths; default 100 400)
#
# The tests never install from such a path: e2e_msiexec copies each package
# to C:\pkg first. About 20 s a try, 3 to 5 minutes a mode on 2 cores.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WINE64=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
version=$(head -n1 "$root/VERSION")
zip=$root/dist/release/Pointrix-$version-win64.zip
[[ -f $zip ]] || { echo "msi-path-length: $zip is missing (run scripts/release --test-build)" >&2; exit 1; }
low=${1:-100} high=${2:-400}

# A short work folder, so that short paths can be tried too.
work=$(mktemp -d /tmp/mpl.XXXXXX)
trap 'WINEPREFIX=$work/prefix "$WINESERVER" -k 2>/dev/null; rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/stage" || exit 1
IFS=. read -r major minor patch <<<"$version"
old=$major.$minor.$((patch + 1)) new=$major.$minor.$((patch + 2))
for v in "$old" "$new"; do
  "$root/scripts/msi" win64 "$v" "$work/stage/Pointrix" "$work/P-$v.msi" || exit 1
done
file=P-$old.msi

# place N: a folder under $work in which $file's path has N characters.
place() {
  local dir=$work/d target=$(( $1 - 1 - ${#file} )) room part
  (( target >= ${#dir} )) || { echo "$1 is too short for $work" >&2; return 1; }
  while (( ${#dir} < target )); do
    room=$(( target - ${#dir} ))
    if (( room == 1 )); then dir+=x; continue; fi
    part=$(( room - 1 > 100 ? 100 : room - 1 ))
    dir+=/$(printf '%*s' "$part" '' | tr ' ' a)
  done
  mkdir -p "$dir" && echo "$dir"
}

versions() {
  awk '/^\[/ { entry = ($0 ~ /\\\\Uninstall\\\\\{/) }
       entry && /^"DisplayVersion"=/ { v = $0; sub(/^"DisplayVersion"="/, "", v); sub(/"$/, "", v); print v }' \
    "$WINEPREFIX/system.reg" | sort -u | tr '\n' ' '
}

msiexec() {
  env -u DISPLAY WINEDEBUG=-all "$WINE64" msiexec "$@" >>"$work/msiexec.log" 2>&1
  local rc=$?
  timeout 120 "$WINESERVER" -w
  return $rc
}

# try N MODE: 0 when MODE works with packages at a path of N characters.
# install: the older installed from there. upgrade: the older installed and
# the newer upgrading it, both from there; old-far: only the older there, the
# newer from a short path; new-far: the other way round.
try() {
  local n=$1 mode=$2 dir near=$work/n rc1 rc2=- got want crash from_old from_new
  dir=$(place "$n") || return 2
  mkdir -p "$near"
  cp "$work/P-$old.msi" "$work/P-$new.msi" "$dir/"
  cp "$work/P-$old.msi" "$work/P-$new.msi" "$near/"
  from_old=$dir from_new=$dir
  case $mode in
    old-far) from_new=$near ;;
    new-far) from_old=$near ;;
  esac
  export WINEPREFIX=$work/prefix
  rm -rf "$WINEPREFIX"
  "$root/scripts/wine-prefix" --copy "$WINEPREFIX" >/dev/null || exit 1
  : >"$work/msiexec.log"
  msiexec /i "$from_old/P-$old.msi" /qn; rc1=$?
  want="$old "
  if [[ $mode != install ]]; then
    msiexec /i "$from_new/P-$new.msi" /qn; rc2=$?
    want="$new "
  fi
  got=$(versions)
  crash=$(grep -c 'Unhandled page fault' "$work/msiexec.log")
  printf '%-8s path %3d (as Z:\\... %3d, its folder Z:\\...\\ %3d): exit %s %s, entries: %-12s page faults: %s -> %s\n' \
    "$mode" "$n" "$(( n + 2 ))" "$(( ${#dir} + 3 ))" \
    "$rc1" "$rc2" "${got:-none}" "$crash" "$([[ $got == "$want" && $rc1$rc2 =~ ^0(0|-)$ ]] && echo ok || echo FAILS)"
  rm -rf "$work/d" "$near"
  [[ $got == "$want" && $rc1$rc2 =~ ^0(0|-)$ ]]
}

echo "work folder $work; package names P-$old.msi, P-$new.msi"
for mode in ${MODES:-install upgrade old-far new-far}; do
  lo=$low hi=$high
  try "$lo" "$mode" || { echo "$mode fails already at $lo"; continue; }
  try "$hi" "$mode" && { echo "$mode works up to $hi"; continue; }
  while (( hi - lo > 1 )); do
    mid=$(( (lo + hi) / 2 ))
    if try "$mid" "$mode"; then lo=$mid; else hi=$mid; fi
  done
  # The edge again, to tell a limit from a flake.
  try "$lo" "$mode"; try "$hi" "$mode"
  echo "$mode: works at $lo, fails from $hi (unix path of the package; msiexec sees Z: plus it)"
done
