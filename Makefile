# Convenience front end over CMake. `make` builds build/, `make test` runs the
# suites under address+undefined and under thread sanitizers.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 60

.PHONY: all build run test test-asan test-tsan bench fuzz clean

all: build

build:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	./build/dialterm $(ARGS)

test: test-asan test-tsan

test-asan:
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIALTERM_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIALTERM_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_BENCH=ON -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	./scripts/install-deps
	@for b in build/bench/bench_*; do echo "== $$b"; $$b; done
	python3 bench/whole_process.py --dialterm build/bench/dialterm

# Each libFuzzer target for FUZZ_SECONDS, from the seeds in tests/fuzz/corpus;
# what it finds goes to build/fuzz/corpus (new inputs) and build/fuzz/crashes.
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DDIALTERM_FUZZ=ON -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)
	@set -e; for t in build/fuzz/fuzz_*; do name=$${t#build/fuzz/fuzz_}; \
		mkdir -p build/fuzz/corpus/$$name build/fuzz/crashes; \
		echo "== fuzz_$$name for $(FUZZ_SECONDS) s"; \
		$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
			-artifact_prefix=$(CURDIR)/build/fuzz/crashes/$$name- \
			$(CURDIR)/build/fuzz/corpus/$$name $(CURDIR)/tests/fuzz/corpus/$$name 2>&1 | { grep -v '^#' || true; }; \
		test $${PIPESTATUS[0]} -eq 0; \
	done

clean:
	rm -rf build
