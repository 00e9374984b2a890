#!/usr/bin/env bash
# Runs every fuzz suite of the project (each tests/.../fuzz/run.sh builds its targets with clang
# and libFuzzer) for the given number of seconds per target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
status=0
while IFS= read -r runner; do
  echo "== fuzz: ${runner#$root/}"
  bash "$runner" "$seconds" || status=1
done < <(find "$root/tests" -path '*/fuzz/run.sh' | sort)
exit $status
