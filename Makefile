# Convenience targets over CMake.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SLOW_BUILD ?= build-slow
JOBS       ?= $(shell nproc 2>/dev/null || echo 4)
# WERROR=ON turns every compiler warning into an error (.ci/run sets it).
WERROR     ?= OFF

.PHONY: all build run test test-whole test-slow test-asan test-tsan bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTOLVANE_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/deeptolvane7

test: build
	ctest --test-dir $(BUILD) -LE slow --output-on-failure -j $(JOBS)

# Every test program run whole in one process, in its own order and then
# shuffled with each of WHOLE_SEEDS: CTest's process per test hides state
# that one test leaves for the next.
WHOLE_SEEDS ?= 1 2 3
test-whole: build
	bash tests/run_whole.sh $(BUILD) $(JOBS) $(WHOLE_SEEDS)

# The slow exhaustive checks (deep perft of the EPD board, every table
# position, the generator's bigger tables), in a build of their own so that
# a plain ctest in $(BUILD) never runs them.
test-slow:
	cmake -S . -B $(SLOW_BUILD) -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SLOW_TESTS=ON -DTOLVANE_WERROR=$(WERROR)
	cmake --build $(SLOW_BUILD) -j $(JOBS)
	ctest --test-dir $(SLOW_BUILD) -L slow --output-on-failure -j $(JOBS)

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (deep perft and other slow checks left out).
test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=address,undefined -DTOLVANE_WERROR=$(WERROR) \
	      -DCMAKE_CXX_FLAGS="-O1 -fno-sanitize-recover=all"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) -LE "slow|deep" --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=thread -DTOLVANE_WERROR=$(WERROR) \
	      -DCMAKE_CXX_FLAGS="-O1"
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) -L threads --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/tolvane-bench perft-file tests/board/perft.txt

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(SLOW_BUILD)
