#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Mirebrook with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
exec "$root/build/app/mirebrook" "$@"
