# Velm: `make run` starts the client against the local stand-ins, `make test` runs every test.
# Both install what is missing first (scripts/setup; as root on a fresh Debian 12 machine).

BUILD       ?= build
BUILD_ASAN  ?= build-asan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_WERROR=ON
# The chat SDK built into the page: our stand-in, which talks to the local stand-in server, for
# `make run` and the tests here; a deployment builds with `make VELM_CHAT_SDK=vendor`.
VELM_CHAT_SDK ?= stand-in

.PHONY: all setup web native native-asan test test-native test-asan test-web typecheck-web test-web-unit \
        test-stand-ins test-desktop test-e2e run bench clean

all: native

setup:
	@scripts/setup

web: setup
	VITE_VELM_CHAT_SDK=$(VELM_CHAT_SDK) npm run build -w web

native: web
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The native tests once more under AddressSanitizer and UndefinedBehaviorSanitizer. The
# desktop backend and its tests need the real web view and run only in the plain build.
native-asan: setup
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DVELM_SANITIZE=ON \
	  -DVELM_BUILD_BENCH=OFF -DVELM_DESKTOP=OFF -DVELM_WEB_DIST=$(CURDIR)/$(BUILD_ASAN)/no-web-dist
	cmake --build $(BUILD_ASAN) -j $(JOBS)

test-native: native
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: native-asan
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS) -LE desktop

test-web: typecheck-web test-web-unit

typecheck-web: web
	npm run typecheck -w web

test-web-unit: web
	npm test -w web

# Browser tests in headless Chromium (Debian's /usr/bin/chromium) against the stand-in server.
test-e2e: web
	npm run test:e2e -w web

# Flow tests in the desktop program (the driver build) under Xvfb against the stand-in server.
test-desktop: native
	tests/desktop/with-display npm run test:desktop -w web

test-stand-ins: setup
	npm run typecheck -w stand-ins
	npm test -w stand-ins

# Suites that mostly wait run side by side: the native tests (on web views and windows) beside the
# type checks and the stand-ins' suite. The browser and desktop flows run one after the other: the
# window manager's answers to resizes and focus changes are what the desktop flows check, and they
# come late on a machine that is also running browsers. The sub-makes take the build from here (-o).
built_here = --no-print-directory -o setup -o web -o native
test: native
	$(MAKE) $(built_here) -j3 --output-sync=target test-native typecheck-web test-stand-ins
	$(MAKE) $(built_here) test-asan test-web-unit
	$(MAKE) $(built_here) test-e2e test-desktop
	@echo "make test: every suite passed"

run: native
	scripts/run-demo $(BUILD)

bench: native
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) web/dist
