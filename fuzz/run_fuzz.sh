#!/usr/bin/env bash
# Runs fuzz targets for a bounded time each and exits non-zero when any of them finds a crash, a leak,
# a timeout or an out-of-memory. Corpora grow in BUILD/corpus/<target>, findings land in
# BUILD/findings/, each target's output in BUILD/fuzz-logs/<target>.log.
# Usage: fuzz/run_fuzz.sh BUILD SECONDS PARALLEL [TARGET...]   (targets without the fuzz_ prefix)
set -uo pipefail
build=$1 seconds=$2 parallel=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -eq 0 ]; then
	set -- $(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
fi
mkdir -p "$build/corpus" "$build/findings" "$build/fuzz-logs"
"$build/fuzz/make_fuzz_corpus" "$build/corpus" 2>/dev/null || exit 1
# The decoder's seeds: the small compressed streams of the test vectors.
mkdir -p "$build/corpus/lzhuf"
for f in "$here/../tests/data/lzhuf/"*.lzh; do
	[ -f "$f" ] && [ "$(stat -c %s "$f")" -le 4096 ] && cp "$f" "$build/corpus/lzhuf/"
done

run_one() {
	local build=$1 seconds=$2 target=$3
	local log="$build/fuzz-logs/$target.log"
	# A level.details header may ask for the largest empty grid, seconds under the sanitizers: the
	# timeout leaves room for that and still catches a hang.
	# -close_fd_mask=2 silences the target's stderr (a line per rejected input); libFuzzer and the
	# sanitizers report on their own copy of it.
	"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
		-close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
		"$build/corpus/$target" >"$log" 2>&1
	local status=$?
	local runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
	local time=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
	local verdict=ok
	[ $status -ne 0 ] && verdict="FINDING (see $log)"
	printf '%-18s %10s runs %8s/s  %s\n' "$target" "${runs:-?}" "${time:-?}" "$verdict"
	return $status
}
export -f run_one

printf '%s\n' "$@" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ "$build" "$seconds" {}
