#!/usr/bin/env bash
# Builds the fuzz targets of the four readers with clang and runs each for SECONDS (default 60).
# Seeds come from the shared corpus; each target grows its own corpus under the build folder, and
# any crash, leak, time-out or memory blow-up is kept there and fails the run.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${PELLUX_FUZZ_BUILD_DIR:-$root/build-fuzz}
corpus=${PELLUX_CORPUS:-$(cd "$root/../shared/corpus" 2>/dev/null && pwd || true)}
work=$build/fuzzing

bash "$root/scripts/install-deps.sh"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUX_FUZZ=ON -DPELLUX_BUILD_UI=OFF -DPELLUX_BUILD_TESTS=OFF >/dev/null
# Other builds on this machine take the same lock, so two never share its two cores.
flock /tmp/pellux-build.lock cmake --build "$build" -j2 --target fuzzers

# Seeds are copied: the fuzzer writes into its corpus folder, never into the shared one.
seed() { # target, source folders...
  local target=$1 dir
  shift
  mkdir -p "$work/$target/corpus"
  for dir in "$@"; do
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f ! -name '*.tsv' -exec cp -n -t "$work/$target/corpus" {} +
  done
  return 0
}
seed plist "$corpus/plist" "$corpus/plist-bad" "$root/tests/data/plist"
seed page "$corpus/html" "$root/tests/data/web"
seed icon "$corpus/ico" "$corpus/ico-bad" "$root/tests/data/icons"
seed rtf "$corpus/rtf" "$corpus/rtf-bad" "$root/tests/data/rtf"
# The page target reads a leading "Content-Type:" line as the header; give it a few to start from.
for charset in windows-1251 shift_jis utf-16 iso-8859-1 x-unknown; do
  printf 'Content-Type: text/html; charset=%s\n<html><head><title>&eacute;&#233;&#xe9;</title></head>' \
    "$charset" >"$work/page/corpus/header-$charset.html"
done
# And a head whose first "</head" is not its end, for the reading of the head alone.
printf '<head><!-- </head> --><script>s = "</head>"</script><title>t</title></head><p>\xe9' \
  >"$work/page/corpus/head-close-inside.html"
# A page that names UTF-8 and breaks it after its head, read as UTF-8 all the same.
printf 'Content-Type: text/html; charset=utf-8\n<head><title>M\xc3\xa4scot</title></head><p>\xe9' \
  >"$work/page/corpus/utf-8-broken-after-head.html"

# Larger seeds are cut to this length: a few large documents would otherwise take most of the time.
# Icons keep their whole length, as their largest pictures need it.
declare -A maxlen=([plist]=65536 [page]=131072 [icon]=0 [rtf]=65536)

status=0
for target in plist page icon rtf; do
  mkdir -p "$work/$target/findings"
  echo "== fuzz_$target for ${seconds}s"
  # A single input that takes 10 s or 2 GiB is a finding; so is any leak or sanitizer report.
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${maxlen[$target]}" \
    -print_final_stats=1 -artifact_prefix="$work/$target/findings/" "$work/$target/corpus" \
    >"$work/$target/log" 2>&1; then
    status=1
    echo "fuzz_$target found a fault; the input is in $work/$target/findings/" >&2
    grep -m1 -A30 -E '^==[0-9]+==|runtime error|ERROR: libFuzzer' "$work/$target/log" >&2 || tail -30 "$work/$target/log" >&2
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/$target/log" || true
done
exit $status
