#!/usr/bin/env bash
# Builds the Debian package in build/ and checks it as a user would meet it: lintian without
# errors, a valid menu entry, and its tarnwell-cli running from the unpacked files.
set -euo pipefail
cd "$(dirname "$0")/.."

rm -f build/tarnwell_*.deb
cmake --build build --target package
debs=(build/tarnwell_*_amd64.deb)
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "Checking $deb"

lintian --allow-root --fail-on error "$deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
desktop-file-validate "$scratch/usr/share/applications/tarnwell.desktop"
reported=$("$scratch/usr/bin/tarnwell-cli" --version)
if [ "$reported" != "tarnwell-cli $version" ]; then
  echo "The packaged tarnwell-cli reports '$reported', the package is version $version." >&2
  exit 1
fi
# The labgrid driver imports with Debian's python3 and registers with labgrid.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$scratch/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
from labgrid.factory import target_factory
import tarnwell_labgrid
assert target_factory.drivers["TarnwellDriver"] is tarnwell_labgrid.TarnwellDriver
'
echo "Package OK: $reported"
