#!/usr/bin/env bash
# Installs what is missing, builds and starts Pellux.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
exec "${PELLUX_BUILD_DIR:-$root/build}/src/pellux" "$@"
