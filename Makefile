# make run    set up if needed, build, and start QELO in your desktop session
# make test   set up if needed, build with sanitizers, and run every test through CTest
# make bench  build optimised and run the benchmarks
# make gallery  screenshots of every design-system control, light and dark (prints where they are)
# make install-desktop  a menu entry and icon under ~/.local/share that start QELO the way make run does
.PHONY: run test bench gallery setup configure-test configure-release install-desktop desktop-session clean

DEVROOT := scripts/devroot.sh
IN_ROOT := $(DEVROOT) run
JOBS    ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

setup:
	@$(DEVROOT) setup

# Configures once; after that each build configures again by itself when a CMake file or a test folder changed.
configure-test: setup
	@[ -f build/test/build.ninja ] || \
	    $(IN_ROOT) cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Sanitize -DQELO_BUILD_BENCHMARKS=OFF >/dev/null

configure-release: setup
	@[ -f build/release/build.ninja ] || \
	    $(IN_ROOT) cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

test: configure-test
	$(IN_ROOT) cmake --build build/test -j $(JOBS)
	$(IN_ROOT) ctest --test-dir build/test --output-on-failure -j $(JOBS)

run: desktop-session configure-release
	$(IN_ROOT) cmake --build build/release -j $(JOBS) --target qelo
	$(DEVROOT) desktop build/release/bin/qelo

# QELO shows its windows on the desktop session's display: a terminal without one (a text console, an ssh login)
# is told so before anything is built.
desktop-session:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: this terminal has no desktop session (DISPLAY and WAYLAND_DISPLAY are unset, as on a text console or an ssh login), so QELO has no screen to show its windows on." >&2; \
	    echo "make run: what to do: run make run in a terminal of your desktop (or log in with ssh -X); make test and make install-desktop work from here." >&2; \
	    exit 1; \
	fi

install-desktop: configure-release
	$(IN_ROOT) cmake --build build/release -j $(JOBS) --target qelo
	$(DEVROOT) desktop build/release/bin/qelo --install-desktop

bench: configure-release
	$(IN_ROOT) cmake --build build/release -j $(JOBS)
	$(IN_ROOT) tests/harness/with-xvfb.sh scripts/run-benchmarks.sh build/release/bench

gallery: configure-test
	$(IN_ROOT) cmake --build build/test -j $(JOBS) --target design-gallery-shots

clean:
	rm -rf build
