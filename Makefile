# Entry points: make (release build), make demo, make test, make bench.
BUILD      ?= build
BENCH_DIR  ?= build-bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# make bench LARGE=1: the whole-merge benchmark on large levels (size 2048 against 1024; minutes).
# make bench BENCH_FILTER=whole_merge: only the benchmarks whose names match.
LARGE        ?= 0
BENCH_FILTER ?= .

.PHONY: all configure demo test bench clean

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
	TERRASTITCH_BENCH_LARGE=$(LARGE) $(BENCH_DIR)/bench/terrastitch_bench --benchmark_filter='$(BENCH_FILTER)'

clean:
	rm -rf $(BUILD) $(BENCH_DIR)
