#!/usr/bin/env bash
# Cross-builds the tool and its tests for Windows, runs the tests under Wine and checks that a
# merge by the Windows build is byte-identical to the Linux build's.
# Usage: tools/windows_tests.sh <linux_build> <windows_build> <jobs>
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build}
win_build=${2:-build-win}
jobs=${3:-4}

updated=no
install() {
	[ "$updated" = yes ] || { apt-get update; updated=yes; }
	apt-get install -y --no-install-recommends "$@"
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null || install g++-mingw-w64-x86-64
command -v wine64 >/dev/null || command -v wine >/dev/null || test -x /usr/lib/wine/wine64 || install wine64
test -f /usr/src/googletest/CMakeLists.txt || install googletest

if [ -f "$win_build/CMakeCache.txt" ]; then
	cmake "$win_build" -DTERRASTITCH_TESTS=ON >/dev/null
else
	cmake -S . -B "$win_build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DTERRASTITCH_TESTS=ON
fi
export WINEPREFIX="$PWD/$win_build/wineprefix"
# The prefix is made once, before test discovery runs the first program in it.
tools/wine_run.sh cmd /c exit
cmake --build "$win_build" -j "$jobs"
# Under Wine a test process that starts thousands of death-test children now and then ends with
# status 3 and no message (seen with Wine 8, mostly under load); a test counts as failed when three
# runs fail. Those damage loops run on their own afterwards, two at a time, to keep the load low.
heavy='every_prefix'
(cd "$win_build" && ctest --output-on-failure -j "$jobs" --repeat until-pass:3 -E "$heavy")
(cd "$win_build" && ctest --output-on-failure -j 2 --repeat until-pass:3 -R "$heavy")
tools/windows_merge_check.sh "$linux_build" "$win_build"
