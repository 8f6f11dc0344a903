# Entry points: make (release build), make programs, make demo, make test, make bench, make fuzz, make test-asan,
# make test-tsan, make windows, make test-windows, make test-view.
BUILD      ?= build
BENCH_DIR  ?= build-bench
FUZZ_DIR   ?= build-fuzz
ASAN_DIR   ?= build-asan
TSAN_DIR   ?= build-tsan
# Seconds per fuzz target, and how many targets run at once.
FUZZ_SECONDS  ?= 60
FUZZ_PARALLEL ?= 3
# The sanitizer builds use clang 14 and its runtimes; installed when missing.
SANITIZER_CXX ?= clang++-14
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# make bench LARGE=1: the whole-merge benchmark on large levels (size 2048 against 1024; minutes).
# make bench BENCH_FILTER=whole_merge: only the benchmarks whose names match.
LARGE        ?= 0
BENCH_FILTER ?= .

# What a user runs: the tool, the inspector and the sample-level generator.
PROGRAMS   := terrastitch terrastitch-inspect make_sample_level

.PHONY: all programs configure allocator demo test bench bench-build fuzz test-asan test-tsan sanitizer-tools clean windows test-windows test-view

all: configure
	cmake --build $(BUILD) -j $(JOBS)

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

configure: allocator
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

# jemalloc's static library, which the programs link where it is found (else the C library's
# allocator); installed when missing, where the system lets us.
allocator:
	@dpkg -s libjemalloc-dev >/dev/null 2>&1 || ! command -v apt-get >/dev/null || \
		{ apt-get update && apt-get install -y --no-install-recommends libjemalloc-dev; } >/dev/null 2>&1 || \
		echo "libjemalloc-dev could not be installed: the programs use the C library's allocator"

# Quiet: the build's lines go to a log, shown only when the build fails.
demo:
	@echo "building the tool, the inspector and the sample-level generator (log: $(BUILD)/demo-build.log)"
	@mkdir -p $(BUILD) && $(MAKE) --no-print-directory programs >$(BUILD)/demo-build.log 2>&1 || \
		{ cat $(BUILD)/demo-build.log; exit 1; }
	@tools/demo.sh $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make bench-build: the benchmarks built, not run (CI keeps them compiling).
bench-build: allocator
	@test -f $(BENCH_DIR)/CMakeCache.txt || cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTERRASTITCH_TESTS=OFF -DTERRASTITCH_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target terrastitch_bench

bench: bench-build
	TERRASTITCH_BENCH_LARGE=$(LARGE) $(BENCH_DIR)/bench/terrastitch_bench --benchmark_filter='$(BENCH_FILTER)'

sanitizer-tools:
	@command -v $(SANITIZER_CXX) >/dev/null && dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || \
		{ apt-get update && apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev; }

fuzz: sanitizer-tools
	@test -f $(FUZZ_DIR)/CMakeCache.txt || cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) -DTERRASTITCH_TESTS=OFF -DTERRASTITCH_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all
	fuzz/run_fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

test-asan: sanitizer-tools
	@test -f $(ASAN_DIR)/CMakeCache.txt || cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) -DTERRASTITCH_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# The tool and the tests with ThreadSanitizer; every test runs (each merge a test runs puts its steps
# side by side), the thread-count table at 2 and 8 threads too. Any report fails its test: the
# sanitizer stops the program with status 66 at the first one.
test-tsan: sanitizer-tools
	@test -f $(TSAN_DIR)/CMakeCache.txt || cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) -DTERRASTITCH_THREAD_SANITIZE=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
		ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(FUZZ_DIR) $(ASAN_DIR) $(TSAN_DIR) $(WIN_BUILD)

# Windows: cross-built with mingw-w64, tested under Wine (both installed when missing).
WIN_BUILD  ?= build-win
WIN_JOBS   ?= $(JOBS)

windows:
	@command -v x86_64-w64-mingw32-g++-posix >/dev/null || \
		{ apt-get update && apt-get install -y --no-install-recommends g++-mingw-w64-x86-64; }
	@test -f $(WIN_BUILD)/CMakeCache.txt || cmake -S . -B $(WIN_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTERRASTITCH_TESTS=OFF
	cmake --build $(WIN_BUILD) -j $(WIN_JOBS) --target $(PROGRAMS)

test-windows: all
	tools/windows_tests.sh $(BUILD) $(WIN_BUILD) $(WIN_JOBS)

# The view page in a real browser: headless Chromium, installed when missing; without it the
# browser tests would only be skipped.
test-view: all
	@command -v chromium >/dev/null || \
		{ apt-get update && apt-get install -y --no-install-recommends chromium; }
	cd $(BUILD) && TERRASTITCH_REQUIRE_BROWSER=1 ctest --output-on-failure -j $(JOBS) -R '^view_'
