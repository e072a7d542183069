#!/usr/bin/env bash
# Whole-process timings of the interactive program against a GSL fit of the
# same data, on the 1004-row mixed-model file and on the treated-enzyme
# example, each in a folder holding only its data file:
#
#   bench/whole_run.sh BUILD_DIR [OTHER_ORVELANT_TIMED...]
#
# The program runs as orvelant_timed: the shipped run with the pause after
# the banner skipped, the answers (file 1, its default name, Y, Enter) read
# from a file. Further orvelant_timed builds given join the comparison.
# Needs hyperfine (Debian package) and a build with GSL found.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
others=("$@")
timed=$build/bench/orvelant_timed
gsl=$build/bench/gsl_fit
for tool in "$timed" "$gsl" "$build/bench/write_mixed_data"; do
  [ -x "$tool" ] || { echo "missing $tool"; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine not found"; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '1\n\nY\n\n' >"$scratch/answers.txt"
mkdir "$scratch/mixed" "$scratch/treated"
"$build/bench/write_mixed_data" "$scratch/mixed/mixed_model6_1004rows.dat"
cp "$here/examples/treated_enzyme_model1.dat" "$scratch/treated/"

for set in mixed treated; do
  file=$(ls "$scratch/$set")
  commands=(-n orvelant "$timed $scratch/answers.txt" -n gsl_fit "$gsl $file")
  k=0
  for other in "${others[@]}"; do
    k=$((k + 1))
    commands+=(-n "other$k" "$other $scratch/answers.txt")
  done
  echo "== $set: $file"
  (cd "$scratch/$set" && hyperfine -N --warmup 10 --runs "${RUNS:-300}" "${commands[@]}")
done
