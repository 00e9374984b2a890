#!/usr/bin/env bash
# Builds the asset decoders' fuzz targets with clang and libFuzzer and runs each one.
#   tests/game/system/fuzz/run.sh [seconds per target]   (default 30; CI uses a short bound)
set -euo pipefail
seconds="${1:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
out="${MB_FUZZ_DIR:-$root/build-fuzz/game-system}"
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -I"$root")
objs=()
for src in "$root"/game/system/lzss_codec.cpp "$root"/game/system/sample_codec.cpp; do
  obj="$out/$(basename "$src" .cpp).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then clang++ "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done
for target in "$here"/fuzz_*.cpp; do
  name="$(basename "$target" .cpp)"
  clang++ "${flags[@]}" -fsanitize=fuzzer "$target" "${objs[@]}" -o "$out/$name"
  mkdir -p "$out/corpus-$name"
  echo "== $name ($seconds s)"
  "$out/$name" "$out/corpus-$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -malloc_limit_mb=600 -print_final_stats=1 2>&1 | tail -n 4
done
