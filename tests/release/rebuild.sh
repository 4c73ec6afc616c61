#!/usr/bin/env bash
# A release is reproducible: the same source copied to another folder (with a
# space and non-ASCII letters in its path) and released there later, in
# another time zone and umask, gives byte-identical exes and release files.
# The same holds signed with one key: a throw-away test CA made here signs
# both, osslsigncode verifies every exe and MSI against that CA, and the
# signed files carry the same signed content as the unsigned ones.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=$root/dist/release
work=$root/build/release-test/rebuild
copy="$work/zweite Kopie ä"
failed=0

log() { printf '[rebuild %s] %s\n' "$(date +%T)" "$*" >&2; }
fail() { log "FAIL: $*"; failed=1; }
die() { log "FAIL: $*"; exit 1; }
[[ -s $release/SHA256SUMS ]] || die "no release in $release (run scripts/release)"
# extract-data came with osslsigncode 2.8 (Debian 12: bookworm-backports).
grep -q '^ *extract-data' <<<"$(osslsigncode --help 2>&1)" ||
  die "$(osslsigncode --version 2>&1 | head -n1) has no extract-data: install 2.8 or later"

# same_tree A B: every file of A is in B with the same bytes, and B has no other.
same_tree() {
  local a=$1 b=$2 f n=0
  cmp -s <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) ||
    fail "$b holds other files than $a: $(diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) | tr '\n' ' ')"
  while IFS= read -r f; do
    n=$((n + 1))
    cmp -s "$a/$f" "$b/$f" || fail "${f#./} differs between $a and $b"
  done < <(cd "$a" && find . -type f | sort)
  log "compared $n files of $a with $b"
}

rm -rf "$work"
mkdir -p "$copy"
# The source as checked out, edits included: tracked and new files, not build/ or dist/.
(cd "$root" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$copy" || die "copying the source failed"

log "releasing again in $copy"
(cd "$copy" && umask 077 && TZ=Pacific/Kiritimati scripts/release) >"$work/release-copy.log" 2>&1 ||
  die "the release in the copy failed: $(tail -n 20 "$work/release-copy.log")"
for arch in win32 win64; do
  cmp -s "$root/dist/$arch/Pointrix.exe" "$copy/dist/$arch/Pointrix.exe" ||
    fail "the $arch exe built in the copy differs from dist/$arch/Pointrix.exe"
done
same_tree "$release" "$copy/dist/release"

# A throw-away CA and a code-signing certificate, valid before the release's date.
ca=$work/ca
mkdir -p "$ca"
(
  cd "$ca" || exit 1
  faketime '2020-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt \
    -days 36500 -subj '/CN=Pointrix Test CA' \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign' &&
  openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr -subj '/CN=Pointrix Test Signer' &&
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext &&
  faketime '2020-01-01 00:00:00' openssl x509 -req -in sign.csr -CA ca.crt -CAkey ca.key -set_serial 1 \
    -days 36500 -extfile ext -out sign.crt &&
  cat sign.crt ca.crt >chain.pem
) >"$work/ca.log" 2>&1 || die "making the test CA failed: $(tail -n 5 "$work/ca.log")"

log "signed releases in both folders"
"$root/scripts/release" --sign "$ca/chain.pem" "$ca/sign.key" --out "$work/signed" >"$work/signed.log" 2>&1 ||
  die "the signed release failed: $(tail -n 20 "$work/signed.log")"
(cd "$copy" && TZ=Pacific/Kiritimati scripts/release --sign "$ca/chain.pem" "$ca/sign.key" --out "$copy/dist/signed") \
  >"$work/signed-copy.log" 2>&1 || die "the signed release in the copy failed: $(tail -n 20 "$work/signed-copy.log")"
same_tree "$work/signed" "$copy/dist/signed"

verified() { # verified FILE: a signature that checks out against the test CA
  osslsigncode verify -CAfile "$ca/ca.crt" -in "$1" 2>&1 | grep -qx 'Signature verification: ok'
}
data_of() { osslsigncode extract-data -h sha256 -in "$1" -out "$2" >/dev/null 2>&1; }
version=$(head -n1 "$root/VERSION")
release_date=$(sed -n "s/^## \[${version//./\\.}\] - \([0-9-]*\)\$/\1/p" "$root/CHANGELOG.md")
for arch in win32 win64; do
  d=$work/check-$arch
  mkdir -p "$d"
  unzip -q -o "$work/signed/Pointrix-$version-$arch.zip" -d "$d" || { fail "cannot unpack the signed $arch zip"; continue; }
  exe=$d/Pointrix/Pointrix.exe msi=$work/signed/Pointrix-$version-$arch.msi
  verified "$exe" || fail "the signed $arch exe does not verify against the test CA"
  verified "$msi" || fail "the signed $arch MSI does not verify against the test CA"
  # What was signed is the unsigned exe's content.
  data_of "$exe" "$d/signed-exe.data" && data_of "$root/dist/$arch/Pointrix.exe" "$d/exe.data" &&
    cmp -s "$d/signed-exe.data" "$d/exe.data" || fail "the signed $arch exe's content is not the build's"
  # The MSI's: the same MSI built unsigned from the signed zip's files.
  SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s) "$root/scripts/msi" "$arch" "$version" "$d/Pointrix" "$d/unsigned.msi" &&
    data_of "$msi" "$d/signed-msi.data" && data_of "$d/unsigned.msi" "$d/msi.data" &&
    cmp -s "$d/signed-msi.data" "$d/msi.data" || fail "the signed $arch MSI's content is not the unsigned MSI's"
  unzip -p "$release/Pointrix-$version-$arch.zip" Pointrix/Pointrix.exe >"$d/unsigned.exe"
  verified "$d/unsigned.exe" && fail "the unsigned release's $arch exe verifies as signed"
done

if (( failed )); then
  log "FAILED (kept: $work)"
  exit 1
fi
rm -rf "$work"
log "PASS"
