# The two commands of the README. Each does its own set-up on a fresh Debian machine.
# JOBS sets how many compilers run at once. The end-to-end tests spend most of
# their time waiting for a sensor (boots, reboot countdowns, transfers), so two
# more test programs than JOBS run at once (TEST_JOBS).
JOBS ?= $(shell nproc)
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
# Seconds each fuzz harness runs in `make fuzz`.
FUZZ_SECONDS ?= 60
# `make run IP=127.0.0.2` gives the sensor that loopback address (kept in var/sensor/ip-address).
IP ?=

.PHONY: setup test run flashlane bench fuzz tsan clean

setup:
	scripts/setup

test: setup
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLMSX_SANITIZE=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(TEST_JOBS)

run: setup
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/run -j $(JOBS) --target lmsx-sensor flash_image lmsx-sample
	@if [ -n "$(IP)" ]; then mkdir -p var/sensor && echo "$(IP)" > var/sensor/ip-address; fi
	scripts/install-flash build/run var/sensor
	build/run/sample/lmsx-sample var/sensor sample/SampleScript.tcl
	build/run/platform/sim/lmsx-sensor --data-root var/sensor

# The updater, in the build folder of `make run`, started in updater mode.
flashlane: setup
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/run -j $(JOBS) --target flashlane
	build/run/updater/flashlane /FLASHRUN

# Builds the benchmarks, then runs every program once, briefly: a load
# failure, a crash or a hang fails the target (bench/compare gives the ratios).
bench:
	scripts/setup --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMSX_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target lmsx_benchmarks
	@echo "benchmarks are in build/bench/bench/"
	bench/compare build/bench/bench --brief

fuzz:
	scripts/setup --fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLMSX_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS) --target fuzz_harnesses
	scripts/fuzz build/fuzz $(FUZZ_SECONDS)

# The test programs under ThreadSanitizer: data races and lock-order inversions.
# Slower than `make test`, so not part of it.
tsan: setup
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLMSX_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	JOBS=$(JOBS) scripts/tsan build/tsan

clean:
	rm -rf build
