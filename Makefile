# Entry points: make (release build), make demo, make test, make bench, make windows, make test-windows.
BUILD      ?= build
BENCH_DIR  ?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure demo test bench clean windows test-windows

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

demo: all
	tools/demo.sh $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@test -f $(BENCH_DIR)/CMakeCache.txt || cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTERRASTITCH_TESTS=OFF -DTERRASTITCH_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target terrastitch_bench
	$(BENCH_DIR)/bench/terrastitch_bench

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(WIN_BUILD)

# Windows: cross-built with mingw-w64, tested under Wine (both installed when missing).
WIN_BUILD  ?= build-win
WIN_JOBS   ?= $(JOBS)

windows:
	@command -v x86_64-w64-mingw32-g++-posix >/dev/null || apt-get install -y --no-install-recommends g++-mingw-w64-x86-64
	@test -f $(WIN_BUILD)/CMakeCache.txt || cmake -S . -B $(WIN_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTERRASTITCH_TESTS=OFF
	cmake --build $(WIN_BUILD) -j $(WIN_JOBS) --target terrastitch make_sample_level

test-windows: all
	tools/windows_tests.sh $(BUILD) $(WIN_BUILD) $(WIN_JOBS)
