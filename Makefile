# The two commands of the README. Each does its own set-up on a fresh Debian machine.
# JOBS sets how many compilers and test programs run at once.
JOBS ?= $(shell nproc)
# Seconds each fuzz harness runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: setup test run bench fuzz clean

setup:
	scripts/setup

test: setup
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLMSX_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

run: setup
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/run -j $(JOBS) --target lmsx-sensor
	build/run/platform/sim/lmsx-sensor --data-root var/sensor

bench:
	scripts/setup --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMSX_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target lmsx_benchmarks
	@echo "benchmarks are in build/bench/bench/"

fuzz:
	scripts/setup --fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLMSX_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target fuzz_harnesses
	scripts/fuzz build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
