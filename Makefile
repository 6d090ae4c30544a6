# Convenience front end over CMake. Every target first installs the Debian
# packages it needs (scripts/install-deps, a no-op when they are there).
# `make run` builds only the program, `make` builds build/ with the tests,
# `make test` runs the suites under address+undefined and under thread
# sanitizers, with warnings as errors.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
STRICT := -DDIALTERM_WERROR=ON

FUZZ_SECONDS ?= 60

.PHONY: all build run test test-asan test-tsan check-threads bench fuzz clean

all: build

build:
	./scripts/install-deps build test
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_TESTS=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Only the program: no test packages, no test targets.
run:
	./scripts/install-deps build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target dialterm
	./build/dialterm $(ARGS)

test: test-asan test-tsan

# After ctest (a process per case), each binary but the end-to-end one runs
# directly, all its cases in one process, in three random orders (each
# order's seed is in the log, for --gtest_random_seed): no case may lean on
# another having run before it, or not.
SHUFFLED := test_pc test_program test_peripherals
SHUFFLE := --gtest_shuffle --gtest_repeat=3 --gtest_brief=1

test-asan:
	./scripts/install-deps build test
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIALTERM_SANITIZE=address,undefined $(STRICT) $(CMAKE_FLAGS)
	cmake --build build/asan -j $(JOBS)
	cd build/asan && export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 && \
		ctest --output-on-failure -j $(JOBS) && \
		for t in $(SHUFFLED); do ./$$t $(SHUFFLE) || exit 1; done

test-tsan:
	./scripts/install-deps build test
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIALTERM_SANITIZE=thread $(STRICT) $(CMAKE_FLAGS)
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 && \
		ctest --output-on-failure -j $(JOBS) && \
		for t in $(SHUFFLED); do ./$$t $(SHUFFLE) || exit 1; done

# clang's thread-safety analysis over the program and the PC: every lock
# annotation in the code holds (warnings as errors); the tests are built too.
check-threads:
	./scripts/install-deps build test
	CC=clang CXX=clang++ cmake -S . -B build/threads -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DDIALTERM_THREAD_SAFETY=ON $(STRICT) $(CMAKE_FLAGS)
	cmake --build build/threads -j $(JOBS)

bench:
	./scripts/install-deps build bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_BENCH=ON -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench_*; do echo "== $$b"; $$b; done
	python3 bench/whole_process.py --dialterm build/bench/dialterm
	python3 bench/transfer.py --dialterm build/bench/dialterm

# Each libFuzzer target for FUZZ_SECONDS, from the seeds in tests/fuzz/corpus;
# what it finds goes to build/fuzz/corpus (new inputs) and build/fuzz/crashes.
fuzz:
	./scripts/install-deps build test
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
