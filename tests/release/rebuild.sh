#!/usr/bin/env bash
# A release is reproducible: the same source, cloned to another folder (with a
# space and non-ASCII letters in its path) with the working tree's edits, and
# released there by another user, under another host name, with another job
# count, time zone and umask, an inherited SOURCE_DATE_EPOCH and faketime's
# clock frozen at another date, gives byte-identical exes and release files,
# BUILDINFO included. The same holds signed: a throw-away test CA's key signs
# here from a PEM file and there from a software token (SoftHSM, through
# PKCS#11) with the same bytes; osslsigncode verifies every exe and MSI against
# that CA, and the signed files carry the same content as the unsigned ones.
# A time stamp (scripts/release --timestamp) needs a server on the network and
# is not tested here.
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
(( $(id -u) == 0 )) || die "needs root: the second release runs as another user under another host name"
for tool in softhsm2-util unshare setpriv faketime; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/ensure-packages installs it)"
done
softhsm=/usr/lib/softhsm/libsofthsm2.so
[[ -f $softhsm ]] || die "$softhsm is missing (Debian: softhsm2)"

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
mkdir -p "$work"
# The commit, then the working tree's files over it: edits and new files in,
# files deleted here deleted there, build/ and dist/ left out.
git clone -q "$root" "$copy" || die "cloning the source failed"
(cd "$root" && git ls-files -z -co --exclude-standard |
  while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$copy" || die "copying the working tree failed"
(cd "$root" && git ls-files -z -d) | (cd "$copy" && xargs -0 -r rm -f --)

# elsewhere CMD...: CMD in the copy as nobody, on host "zweiter-rechner", with
# one job, UTC+14, umask 077, an inherited SOURCE_DATE_EPOCH and the clock
# frozen five years on.
other=$work/nobody-home
mkdir -p "$other"
chown -R nobody:nogroup "$copy" "$other"
elsewhere() {
  unshare --uts sh -c 'hostname zweiter-rechner && exec "$@"' sh \
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$other" USER=nobody LOGNAME=nobody POINTRIX_JOBS=1 TZ=Pacific/Kiritimati \
      SOURCE_DATE_EPOCH=1234567890 SOFTHSM2_CONF="${SOFTHSM2_CONF-}" POINTRIX_SIGN_PIN="${POINTRIX_SIGN_PIN-}" \
    faketime -f '2031-05-05 12:34:56' \
    bash -c 'umask 077 && cd "$1" && shift && exec "$@"' bash "$copy" "$@"
}

log "releasing again in $copy"
elsewhere scripts/release --test-build >"$work/release-copy.log" 2>&1 ||
  die "the release in the copy failed: $(tail -n 20 "$work/release-copy.log")"
grep -q 'SOURCE_DATE_EPOCH=1234567890 from the environment is ignored' "$work/release-copy.log" ||
  fail "the release in the copy did not say it ignored the inherited SOURCE_DATE_EPOCH"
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

# The same key in a software token, whose PIN the release reads from the environment.
hsm=$work/hsm
mkdir -p "$hsm/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$hsm/tokens" >"$hsm/softhsm2.conf"
pin=4711
{
  SOFTHSM2_CONF=$hsm/softhsm2.conf softhsm2-util --init-token --free --label "Pointrix Test" --pin "$pin" --so-pin 0815 &&
  openssl pkcs8 -topk8 -nocrypt -in "$ca/sign.key" -out "$hsm/sign.p8" &&
  SOFTHSM2_CONF=$hsm/softhsm2.conf softhsm2-util --import "$hsm/sign.p8" --token "Pointrix Test" --label signer --id 01 --pin "$pin" &&
  rm "$hsm/sign.p8"
} >"$work/hsm.log" 2>&1 || die "putting the key into a software token failed: $(tail -n 5 "$work/hsm.log")"
chown -R nobody:nogroup "$hsm"

log "signed releases: here with the key file, in the copy with the token"
"$root/scripts/release" --test-build --sign "$ca/chain.pem" "$ca/sign.key" --out "$work/signed" >"$work/signed.log" 2>&1 ||
  die "the signed release failed: $(tail -n 20 "$work/signed.log")"
SOFTHSM2_CONF=$hsm/softhsm2.conf POINTRIX_SIGN_PIN=$pin elsewhere scripts/release --test-build --sign "$ca/chain.pem" 'pkcs11:token=Pointrix%20Test;object=signer;type=private' \
  --pkcs11-module "$softhsm" --out "$copy/dist/signed" >"$work/signed-copy.log" 2>&1 ||
  die "the release signed with the token failed: $(tail -n 20 "$work/signed-copy.log")"
same_tree "$work/signed" "$copy/dist/signed"
# A time stamp needs a server on the network: untested. One that cannot be
# reached (nothing listens on the loopback's discard port) fails the release.
"$root/scripts/release" --test-build --sign "$ca/chain.pem" "$ca/sign.key" --timestamp http://127.0.0.1:9/ \
  --out "$work/stamped" >"$work/stamped.log" 2>&1 &&
  fail "a release whose time-stamp server cannot be reached succeeded"
grep -q 'signing .* failed' "$work/stamped.log" ||
  fail "the unreachable time-stamp server did not fail the signing: $(tail -n 5 "$work/stamped.log")"
grep -qx 'Signed: no' "$release/BUILDINFO" && grep -q '^Signed: [0-9A-F:]\{95\}$' "$work/signed/BUILDINFO" ||
  fail "BUILDINFO does not tell the signed release from the unsigned one"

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
