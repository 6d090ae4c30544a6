# Convenience front end over CMake. Every target first installs the Debian
# packages it needs (scripts/install-deps, a no-op when they are there).
# `make program` builds only the program, `make run` builds and starts it,
# `make` builds build/ with the tests, `make test` runs the suites under
# address+undefined and under thread sanitizers, with warnings as errors.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
STRICT := -DDIALTERM_WERROR=ON

FUZZ_SECONDS ?= 60

.PHONY: all build program run test test-asan test-tsan check-threads bench fuzz clean

all: build

build:
	./scripts/install-deps build test
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_TESTS=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Only the program, as it is installed: no test packages, no test targets.
program:
	./scripts/install-deps build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target dialterm

run: program
	./build/dialterm $(ARGS)

# Each suite is a build folder: build/asan (address and undefined) and
# build/tsan (thread). Its runs (scripts/run-tests) are ctest, a process per
# case, and beside it each binary but the end-to-end one directly, all its
# cases in one process, in three random orders at once (each order's seed is
# in its log, for --gtest_random_seed).
SHUFFLED := test_pc test_program test_peripherals
SANITIZE_asan := address,undefined
SANITIZE_tsan := thread
OPTIONS_asan := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
OPTIONS_tsan := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
configure = cmake -S . -B build/$(1) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	-DDIALTERM_SANITIZE=$(SANITIZE_$(1)) $(STRICT) $(CMAKE_FLAGS)
suite = env $(OPTIONS_$(1)) ./scripts/run-tests build/$(1) $(JOBS) $(SHUFFLED)

# Both suites. The thread sanitizer's runs take longer, so its build comes
# first and its runs start as soon as it is done; the address sanitizer's
# build goes on beside them at a lower priority, on the cores they leave, and
# its runs follow. Both suites run even when one fails.
test:
	./scripts/install-deps build test
	$(call configure,tsan)
	$(call configure,asan)
	cmake --build build/tsan -j $(JOBS)
	@$(call suite,tsan) & runs=$$!; \
	nice -n 5 cmake --build build/asan -j $(JOBS) && built=0 || built=1; \
	wait $$runs && tsan=0 || tsan=1; \
	asan=1; [ $$built -ne 0 ] || { $(call suite,asan) && asan=0; }; \
	[ $$tsan -eq 0 ] && [ $$asan -eq 0 ]

test-asan test-tsan: test-%:
	./scripts/install-deps build test
	$(call configure,$*)
	cmake --build build/$* -j $(JOBS)
	$(call suite,$*)

# clang's thread-safety analysis over the program and the PC: every lock
# annotation in the code holds (warnings as errors). Only the code the
# analysis checks is built.
check-threads:
	./scripts/install-deps build test
	CC=clang CXX=clang++ cmake -S . -B build/threads -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DDIALTERM_THREAD_SAFETY=ON -DDIALTERM_TESTS=OFF $(STRICT) $(CMAKE_FLAGS)
	cmake --build build/threads -j $(JOBS)

bench:
	./scripts/install-deps build bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTERM_BENCH=ON -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench_*; do echo "== $$b"; $$b; done
	python3 bench/whole_process.py --dialterm build/bench/dialterm
	python3 bench/transfer.py --dialterm build/bench/dialterm

# Each libFuzzer target for FUZZ_SECONDS, JOBS of them at once, from the
# seeds in tests/fuzz/corpus (scripts/run-fuzz): what they find goes to
# build/fuzz/corpus (new inputs) and build/fuzz/crashes, their output to
# build/fuzz/logs.
fuzz:
	./scripts/install-deps build test
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DDIALTERM_FUZZ=ON -DDIALTERM_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)
	./scripts/run-fuzz build/fuzz $(FUZZ_SECONDS) $(JOBS)

clean:
	rm -rf build
