#!/usr/bin/env bash
# The release's files checked from outside, for both architectures: each exe's
# machine, time stamp, version resource and manifest against VERSION; the
# zips' and MSIs' contents (the exe is the build's; the MSI per user, its
# folders, shortcuts and the STARTUP condition); SHA256SUMS and BUILDINFO; the
# winget and Scoop manifests against the rules of manifest_check.py, with
# every hash, address and product code. Then each of those manifest rules is
# shown catching a fault planted for it in the release's own manifests. The
# MSIs against Windows Installer's rules of msi_check.py, each rule shown
# catching a fault planted in the win64 package.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=${POINTRIX_RELEASE_DIR:-$root/dist/release}
[[ -s $release/SHA256SUMS ]] || { echo "static: no release in $release (run scripts/release)" >&2; exit 1; }
# Debian's python3, where scripts/packages.txt puts python3-yaml.
/usr/bin/python3 "$root/tests/release/release_check.py" static "$release" "$root/dist"
checks=$?
/usr/bin/python3 "$root/tests/release/manifest_faults.py" "$release"
faults=$?
version=$(head -n1 "$root/VERSION")
/usr/bin/python3 "$root/tests/release/msi_check.py" "$release/Pointrix-$version-win32.msi" "$release/Pointrix-$version-win64.msi"
msi=$?
/usr/bin/python3 "$root/tests/release/msi_faults.py" "$release/Pointrix-$version-win64.msi"
msi_faults=$?
# With the project's own addresses in release.conf (here made up, in a copy),
# the same release's manifests carry no not-ready mark and pass unchanged.
real=$(mktemp -d)
trap 'rm -rf "$real"' EXIT
sed -e 's|downloads\.example\.org|downloads.pointrix-project.net|' -e 's|https://example\.org/|https://pointrix-project.net/|' \
  "$root/packaging/release.conf" >"$real/release.conf"
cp -r "$release" "$real/release" && rm -rf "$real/release/winget" "$real/release/scoop"
POINTRIX_RELEASE_CONF=$real/release.conf "$root/scripts/release-manifests" "$real/release" "$version" \
  "$(sed -n 's/^ReleaseDate: .\(.*\).$/\1/p' "$release/winget/"*.installer.yaml)" &&
  [[ -z $(POINTRIX_RELEASE_CONF=$real/release.conf "$root/scripts/release-manifests" --placeholders) ]] &&
  ! grep -rq 'NOT READY' "$real/release/winget" "$real/release/scoop" &&
  POINTRIX_RELEASE_CONF=$real/release.conf /usr/bin/python3 "$root/tests/release/manifest_check.py" "$real/release" &&
  POINTRIX_RELEASE_CONF=$real/release.conf /usr/bin/python3 "$root/tests/release/manifest_faults.py" "$real/release" >"$real/faults.log"
ready=$?
(( ready == 0 )) || { cat "$real/faults.log" 2>/dev/null | grep -v '^ok'; echo "FAIL: the manifests made with real addresses do not pass"; }
(( checks == 0 && faults == 0 && msi == 0 && msi_faults == 0 && ready == 0 ))
