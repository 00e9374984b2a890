#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test. Window and GPU tests need a display:
# without one the whole run goes under a virtual X server with Mesa's software renderer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$root/build"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
fi
exec ctest --output-on-failure --repeat until-pass:2 -j "$(nproc)" "$@"
