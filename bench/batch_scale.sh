#!/usr/bin/env bash
# The batch program at scale: many copies of the twelve-row treated-enzyme
# file (and of the 1004-row mixed-model file), timed and measured whole.
#
#   bench/batch_scale.sh BUILD_DIR [FILES] [JOBS]
#
# For FILES twelve-row files (default 100000) and JOBS workers (default 15):
# wall time of -j 1, -j JOBS and of JOBS processes of xargs -P over the same
# files; the maximum resident memory with CSV and with text output at FILES
# and FILES/10; --svg at -j 1 and -j JOBS on FILES/10 files; and the time
# per file of 300 1004-row files at -j 1. Prints the load average with each
# figure: on a loaded machine compare instruction counts (bench/whole_run.sh,
# valgrind --tool=callgrind) rather than times.
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-100000}
jobs=${3:-15}
batch=$build/orvelant-batch
[ -x "$batch" ] || { echo "missing $batch"; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${SCRATCH:-$(mktemp -d)}
[ -n "${SCRATCH:-}" ] || trap 'rm -rf "$scratch"' EXIT

make_copies() {  # folder count source
  [ -d "$1" ] && [ "$(find "$1" -name '*.dat' | wc -l)" -eq "$2" ] && return
  rm -rf "$1" && mkdir -p "$1"
  for i in $(seq -w 1 "$2"); do cp "$3" "$1/t$i.dat"; done
}
load() { cut -d' ' -f1 /proc/loadavg; }
wall() {  # command...: seconds of wall time
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
rss() {  # command...: maximum resident kB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/{print $2}'
}

small=$((files / 10))
make_copies "$scratch/f$files" "$files" "$here/examples/treated_enzyme_model1.dat"
make_copies "$scratch/f$small" "$small" "$here/examples/treated_enzyme_model1.dat"
if [ ! -d "$scratch/m300" ]; then
  mkdir -p "$scratch/m300"
  "$build/bench/write_mixed_data" "$scratch/m300/m001.dat"
  for i in $(seq -w 2 300); do cp "$scratch/m300/m001.dat" "$scratch/m300/m$i.dat"; done
fi

echo "load $(load): -j 1, $files files: $(wall "$batch" -q -f csv -j 1 "$scratch/f$files") s"
echo "load $(load): -j $jobs, $files files: $(wall "$batch" -q -f csv -j "$jobs" "$scratch/f$files") s"
per=$(((files + jobs - 1) / jobs))
xargs_run() { find "$scratch/f$files" -name '*.dat' -print0 | sort -z | xargs -0 -P "$jobs" -n "$per" "$batch" -q -f csv -j 1; }
echo "load $(load): xargs -P $jobs, $files files: $(wall xargs_run) s"
for n in "$small" "$files"; do
  for f in csv text; do
    echo "load $(load): max RSS -f $f -j $jobs, $n files: $(rss "$batch" -q -f "$f" -j "$jobs" "$scratch/f$n") kB"
  done
done
for j in 1 "$jobs"; do
  rm -rf "$scratch/svg"
  echo "load $(load): --svg -j $j, $small files: $(wall "$batch" -q -f csv -j "$j" --svg "$scratch/svg" "$scratch/f$small") s"
done
echo "load $(load): 1004-row files, -j 1, 300 files: $(wall "$batch" -q -f csv -j 1 "$scratch/m300") s"
