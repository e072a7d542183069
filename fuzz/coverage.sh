#!/usr/bin/env bash
# Merged line coverage of the fuzz corpora, by clang's source-based coverage:
# every target, built with coverage instrumentation, runs each input of its
# corpus once; the profiles are merged and reported for the sources of src/.
#
#   fuzz/coverage.sh [BUILD_DIR [CORPUS_ROOT...]]
#
# BUILD_DIR (default build-fuzz-coverage) is configured and built here. Each
# CORPUS_ROOT holds one folder of inputs per target (default fuzz/corpus);
# give the folders a campaign grew to measure them. Prints the report by
# file with its total, then the functions of src/ that no input reached.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz-coverage}
[ $# -gt 0 ] && shift
roots=("$@")
[ ${#roots[@]} -gt 0 ] || roots=(fuzz/corpus)

profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

CXX=clang++ cmake -S . -B "$build" -DORVELANT_FUZZ=ON -DORVELANT_TESTS=OFF -DORVELANT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j"${JOBS:-6}" >/dev/null

profiles=$build/coverage-profiles
rm -rf "$profiles"
mkdir -p "$profiles"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

objects=()
for bin in "$build"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  target=${bin##*/fuzz_}
  objects+=("$bin")
  folders=()
  for root in "${roots[@]}"; do
    [ -d "$root/$target" ] && folders+=("$(cd "$root/$target" && pwd -P)")
  done
  [ ${#folders[@]} -gt 0 ] || continue
  count=$(find "${folders[@]}" -type f | wc -l)
  echo "fuzz_$target: $count inputs" >&2
  # Given files, a target runs each once; a crash ends the measurement.
  find "${folders[@]}" -type f -print0 |
    (cd "$scratch" && TMPDIR=$scratch LLVM_PROFILE_FILE="$OLDPWD/$profiles/$target-%p.profraw" \
      xargs -0 -r -n 1000 "$OLDPWD/$bin" -timeout=120 >"$OLDPWD/$profiles/$target.log" 2>&1)
done

"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
args=("${objects[0]}")
for o in "${objects[@]:1}"; do args+=(-object "$o"); done
ignore='(^|/)(fuzz|tests|bench)/|^/usr/'
"$cov" report "${args[@]}" -instr-profile="$profiles/merged.profdata" -ignore-filename-regex="$ignore"

echo
echo "Functions of src/ that no input reached:"
"$cov" export "${args[@]}" -instr-profile="$profiles/merged.profdata" -ignore-filename-regex="$ignore" \
  -skip-expansions -format=text |
  grep -o '"count":0,"filenames":\["[^"]*"\],"name":"[^"]*"' |
  sed -E 's/.*"filenames":\["([^"]*)"\],"name":"([^"]*)"/\2\t\1/' |
  while IFS=$'\t' read -r name file; do
    case $file in "$PWD"/src/*) ;; *) continue ;; esac
    printf '  %s  (%s)\n' "$(c++filt "${name#*:}")" "${file#"$PWD"/}"
  done | sort -u
