#!/usr/bin/env bash
# The batch program at scale: many copies of the twelve-row treated-enzyme
# file (and of the 1004-row mixed-model file), timed and measured whole.
#
#   bench/batch_scale.sh BUILD_DIR [FILES] [JOBS]
#
# For FILES twelve-row files (default 100000) and JOBS workers (default 15):
# wall time of -j 1, -j JOBS and of JOBS processes of xargs -P over the same
# files, at FILES/5 and at FILES files, with the ratios; the maximum resident
# memory with CSV and with text output at FILES/10 and FILES; --svg at -j 1
# and -j JOBS on FILES/50 files; and the time per file of 300 1004-row files
# at -j 1. Each time is the median of REPEAT runs (default 3). Prints the
# load average with each figure: on a loaded machine the ratios are low, so
# compare instruction counts (bench/whole_run.sh, valgrind --tool=callgrind)
# rather than times, or repeat when the load is low. SCRATCH=DIR keeps the
# copies there between runs (a folder in /dev/shm keeps the disk out of it).
set -euo pipefail
build=$(cd "$1" && pwd)
files=${2:-100000}
jobs=${3:-15}
repeat=${REPEAT:-3}
batch=$build/orvelant-batch
[ -x "$batch" ] || { echo "missing $batch"; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${SCRATCH:-$(mktemp -d)}
[ -n "${SCRATCH:-}" ] || trap 'rm -rf "$scratch"' EXIT

make_copies() {  # folder count source
  [ -d "$1" ] && [ "$(find "$1" -name '*.dat' | wc -l)" -eq "$2" ] && return
  rm -rf "$1" && mkdir -p "$1"
  seq -f "$1/t%07g.dat" 1 "$2" | xargs -n 1000 sh -c 'for f; do cp "$0" "$f"; done' "$3"
}
load() { cut -d' ' -f1 /proc/loadavg; }
once() {  # command...: seconds of wall time
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N)
  printf '%.3f\n' "$(echo "$t1 - $t0" | bc)"
}
wall() {  # command...: the median of REPEAT wall times
  local i
  for ((i = 0; i < repeat; i++)); do once "$@"; done | sort -g | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}
ratio() { printf '%.2f' "$(echo "scale=4; $1 / $2" | bc)"; }
rss() {  # command...: maximum resident kB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/{print $2}'
}
xargs_run() {  # folder count: JOBS processes of -j 1 over the folder's files
  local per=$((($2 + jobs - 1) / jobs))
  find "$1" -name '*.dat' -print0 | sort -z | xargs -0 -P "$jobs" -n "$per" "$batch" -q -f csv -j 1
}
svg_run() {  # jobs folder: a fresh figure folder each time
  rm -rf "$scratch/svg"
  "$batch" -q -f csv -j "$1" --svg "$scratch/svg" "$2"
}

sizes=$(printf '%s\n' $((files / 50)) $((files / 10)) $((files / 5)) "$files" | sort -nu)
for n in $sizes; do make_copies "$scratch/f$n" "$n" "$here/examples/treated_enzyme_model1.dat"; done
if [ ! -d "$scratch/m300" ]; then
  mkdir -p "$scratch/m300"
  "$build/bench/write_mixed_data" "$scratch/m300/m001.dat"
  for i in $(seq -w 2 300); do cp "$scratch/m300/m001.dat" "$scratch/m300/m$i.dat"; done
fi

for n in $((files / 5)) "$files"; do
  l=$(load)
  one=$(wall "$batch" -q -f csv -j 1 "$scratch/f$n")
  many=$(wall "$batch" -q -f csv -j "$jobs" "$scratch/f$n")
  xa=$(wall xargs_run "$scratch/f$n" "$n")
  echo "load $l-$(load): $n files, CSV: -j 1 $one s, -j $jobs $many s ($(ratio "$one" "$many")x)," \
    "xargs -P $jobs $xa s ($(ratio "$one" "$xa")x)"
done
for n in $((files / 10)) "$files"; do
  for f in csv text; do
    echo "load $(load): max RSS -f $f -j $jobs, $n files: $(rss "$batch" -q -f "$f" -j "$jobs" "$scratch/f$n") kB"
  done
done
n=$((files / 50))
l=$(load)
one=$(wall svg_run 1 "$scratch/f$n")
many=$(wall svg_run "$jobs" "$scratch/f$n")
echo "load $l-$(load): --svg, $n files: -j 1 $one s, -j $jobs $many s ($(ratio "$one" "$many")x)"
echo "load $(load): 1004-row files, -j 1, 300 files: $(wall "$batch" -q -f csv -j 1 "$scratch/m300") s"

# What the machine itself gives to JOBS busy cores: the same in-memory fit
# (no files, no threads) in one process alone and in JOBS processes side by
# side. JOBS times the ratio of the two is the most that any -j JOBS run can
# gain here; on a virtual machine whose cores slow down when all are busy it
# is well below JOBS.
fit_bench=$build/bench/orvelant_bench
if [ -x "$fit_bench" ]; then
  fit_time() {
    "$fit_bench" --benchmark_filter='^BM_FitTreated$' --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null |
      awk -F, '/^"BM_FitTreated"/{print $3}'
  }
  l=$(load)
  # A core alone is fast or slow from minute to minute: its best of three.
  alone=$(for k in 1 2 3; do fit_time; done | sort -g | head -1)
  for ((k = 0; k < jobs; k++)); do fit_time >"$scratch/fit.$k" & done
  wait
  side=$(cat "$scratch"/fit.* | awk '{s += $1} END {printf "%.1f", s / NR}')
  echo "load $l-$(load): one fit alone (best of 3) $alone us, mean of $jobs side by side $side us:" \
    "at most $(echo "scale=4; $jobs * $alone / $side" | bc | xargs printf '%.2f')x from $jobs workers"
fi
