#!/usr/bin/env bash
# Merges the same generated levels with the Linux build and with the Windows build under Wine,
# each in its own copy of the game folder, and checks that every merged file is byte-identical.
# Usage: tools/windows_merge_check.sh <linux_build> <windows_build>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(cd "${1:-build}" && pwd)
win_build=$(cd "${2:-build-win}" && pwd)
export WINEPREFIX="${WINEPREFIX:-$win_build/wineprefix}"
work="$win_build/merge_check"
rm -rf "$work"
mkdir -p "$work/source"
# Sizes large enough that some inputs pass the 64 KiB mapping threshold.
"$linux_build/make_sample_level" "$work/source" parent_level 1 4
"$linux_build/make_sample_level" "$work/source" child_level 2 3

failures=0
check_merge() {
	local name=$1
	shift
	rm -rf "$work/linux" "$work/windows"
	cp -a "$work/source" "$work/linux"
	cp -a "$work/source" "$work/windows"
	(cd "$work/linux" && "$linux_build/terrastitch" "$@") >"$work/$name.linux.out" 2>&1 ||
		{ echo "$name: the Linux build failed"; cat "$work/$name.linux.out"; failures=$((failures + 1)); return; }
	(cd "$work/windows" && "$root/tools/wine_run.sh" "$win_build/terrastitch.exe" "$@") >"$work/$name.windows.out" 2>&1 ||
		{ echo "$name: the Windows build failed"; cat "$work/$name.windows.out"; failures=$((failures + 1)); return; }
	local out=merged
	for ((i = 1; i <= $#; ++i)); do
		if [ "${!i}" = "-out" ]; then j=$((i + 1)); out=${!j}; fi
	done
	local linux_files windows_files
	linux_files=$(cd "$work/linux/levels/$out" && find . -type f | sort)
	windows_files=$(cd "$work/windows/levels/$out" && find . -type f | sort)
	if [ "$linux_files" != "$windows_files" ]; then
		echo "$name: the merged folders hold different files"
		diff <(echo "$linux_files") <(echo "$windows_files") || true
		failures=$((failures + 1))
		return
	fi
	local count=0 differ=0
	while IFS= read -r file; do
		count=$((count + 1))
		cmp "$work/linux/levels/$out/$file" "$work/windows/levels/$out/$file" || differ=$((differ + 1))
	done <<<"$linux_files"
	# Paths in the tool's own lines are in each system's own form; the rest is the same bytes.
	cmp <(tr '\\' / <"$work/linux/logs/terrastitch.log") <(tr '\\' / <"$work/windows/logs/terrastitch.log") ||
		differ=$((differ + 1))
	if [ "$differ" -ne 0 ]; then
		failures=$((failures + 1))
		echo "$name: $differ of $count merged files (and the log) differ"
	else
		echo "$name: $count merged files and the log are byte-identical"
	fi
}

check_merge defaults -parent parent_level -child child_level -x 21 -out merged
check_merge options -parent parent_level -child child_level -x -7.25 -y 1.5 -z 33 -ai 10 -remove_fake -out Merged_2
exit $((failures > 0))
