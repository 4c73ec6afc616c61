#!/usr/bin/env bash
# The release's files checked from outside, for both architectures: each exe's
# machine, version resource and manifest against VERSION; the zips' and MSIs'
# contents (the exe is the build's; the MSI per user, its folders, shortcuts
# and the STARTUP condition); SHA256SUMS; the winget and Scoop manifests
# against their JSON schemas, with every hash, address and product code.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
release=${POINTRIX_RELEASE_DIR:-$root/dist/release}
[[ -s $release/SHA256SUMS ]] || { echo "static: no release in $release (run scripts/release)" >&2; exit 1; }
# Debian's python3, where scripts/packages.txt puts jsonschema and yaml.
exec /usr/bin/python3 "$root/tests/release/release_check.py" static "$release" "$root/dist"
