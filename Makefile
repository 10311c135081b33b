# The two commands of the README. Both install what is missing (Debian 12,
# as root), configure and build with CMake, then run.
BUILD_DIR ?= build
CMAKE_BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Where `make install` puts the program (bin/), its scene pictures and
# example rooms (share/radiosity/) and its desktop entry (share/applications/).
PREFIX ?= /usr/local

.PHONY: demo check deps test-deps configure build install check-sanitize clean

demo: deps build
	bash scripts/demo $(BUILD_DIR)/app/radiosity

check: test-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# optimised: the probes are drawn by the program's own code, which unoptimised
# and instrumented keeps the bakes of the script tests past their time limit.
check-sanitize: test-deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRADIOSITY_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS)

install: deps build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

deps:
	bash scripts/install-deps

test-deps:
	bash scripts/install-deps --test

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-sanitize out
