#!/usr/bin/env bash
# A long fuzzing campaign, and the executions it has made so far.
#
#   fuzz/campaign.sh run DIR BUILD_DIR SECONDS TARGET[:WORKERS]...
#   fuzz/campaign.sh count DIR
#
# "run" fuzzes each TARGET with WORKERS processes (default 1) for SECONDS and
# returns when all have stopped. Everything lives under DIR: the corpus a
# target grows (DIR/corpus/TARGET, seeded from fuzz/corpus/TARGET), what it
# finds (DIR/found-TARGET) and one folder per run (DIR/TARGET-N), since
# libFuzzer writes its worker logs into the folder it starts in. Running it
# again with the same DIR goes on from the grown corpora. "count" adds up the
# executions of every worker of every run and lists any findings.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

count() {
  local dir=$1 t total n f
  for corpus in "$dir"/corpus/*; do
    [ -d "$corpus" ] || continue
    t=${corpus##*/}
    total=0
    for f in "$dir/$t"-*/fuzz-*.log; do
      [ -f "$f" ] || continue
      # A worker that stopped gives its count; one that was stopped, its last status line.
      n=$(grep -a 'stat::number_of_executed_units' "$f" | tail -1 | grep -o '[0-9]*$' || true)
      [ -n "$n" ] || n=$(grep -ao '^#[0-9][0-9]*' "$f" | tail -1 | tr -d '#' || true)
      total=$((total + ${n:-0}))
    done
    printf '%-18s %12d executions, %d found\n' "$t" "$total" "$(find "$dir/found-$t" -type f 2>/dev/null | wc -l)"
  done
}

case ${1:-} in
  count)
    [ $# -eq 2 ] || { echo "usage: $0 count DIR" >&2; exit 2; }
    count "$2"
    ;;
  run)
    [ $# -ge 5 ] || { echo "usage: $0 run DIR BUILD_DIR SECONDS TARGET[:WORKERS]..." >&2; exit 2; }
    dir=$(mkdir -p "$2" && cd "$2" && pwd)
    fuzzers=$(cd "$3/fuzz" && pwd)
    seconds=$4
    shift 4
    pids=()
    for request in "$@"; do
      t=${request%%:*}
      workers=1
      [ "$request" = "$t" ] || workers=${request#*:}
      [ -x "$fuzzers/fuzz_$t" ] || { echo "no target fuzz_$t in $fuzzers" >&2; exit 2; }
      mkdir -p "$dir/corpus/$t" "$dir/found-$t"
      for seed in "$repo/fuzz/corpus/$t"/*; do
        [ -f "$seed" ] && [ ! -e "$dir/corpus/$t/${seed##*/}" ] && cp "$seed" "$dir/corpus/$t/"
      done
      k=1
      while [ -e "$dir/$t-$k" ]; do k=$((k + 1)); done
      mkdir "$dir/$t-$k"
      dict=()
      if [ -f "$repo/fuzz/$t.dict" ]; then dict=(-dict="$repo/fuzz/$t.dict"); fi
      (cd "$dir/$t-$k" && exec "$fuzzers/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
        "${dict[@]}" -artifact_prefix="$dir/found-$t/" -jobs="$workers" -workers="$workers" \
        -print_final_stats=1 "$dir/corpus/$t" >log.txt 2>&1) &
      pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    count "$dir"
    exit $status
    ;;
  *)
    echo "usage: $0 run DIR BUILD_DIR SECONDS TARGET[:WORKERS]... | $0 count DIR" >&2
    exit 2
    ;;
esac
