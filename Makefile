# The two entry points of the README: `make run` and `make test`. Everything else is plumbing.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build configure deps-build deps-run deps-test deps-package clean

run: deps-run build
	./$(BUILD)/app/quillmere

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) fuzz FUZZ_SECONDS=20
	$(MAKE) sanitize
	$(MAKE) thread-safety
	$(MAKE) tsan
	$(MAKE) package-check

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A new build directory is configured; an existing one again only when CMAKE_FLAGS are given, so
# that they are never silently ignored.
configure:
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
		cmake -S . -B $(BUILD) $(CMAKE_FLAGS); fi

deps-build:
	scripts/deps.sh build
deps-run:
	scripts/deps.sh run
deps-test:
	scripts/deps.sh test
deps-package:
	scripts/deps.sh package

clean:
	rm -rf $(BUILD)

# The Debian packages (quillmere-cli, quillmere and their -dbgsym), built by dpkg-buildpackage from
# a clean copy of the tree, land in $(BUILD)/deb.
.PHONY: package
package: deps-package
	packaging/build_deb.sh . $(BUILD)/deb $(JOBS)

# Extraction timed against GNU tar and the byte-by-byte copy, then the window and the browser
# against the command line, one after the other; the tables land in $(BUILD).
.PHONY: bench
bench: build
	cmake --build $(BUILD) --target bench
	cmake --build $(BUILD) --target bench-patch
	cmake --build $(BUILD) --target bench-window
	cmake --build $(BUILD) --target bench-browser

# Every fuzz target on its corpus for FUZZ_SECONDS each, at once (clang, in FUZZ_BUILD).
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
ASAN_BUILD ?= build-asan
.PHONY: fuzz sanitize
fuzz: deps-test
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_BUILD=$(FUZZ_BUILD) scripts/fuzz.sh

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (in ASAN_BUILD).
sanitize: deps-test
	JOBS=$(JOBS) scripts/sanitize.sh $(ASAN_BUILD)

# The core's locking checked by clang (-Wthread-safety, a compile only, in TSA_BUILD), and the
# core, fault and command-line tests under ThreadSanitizer (in TSAN_BUILD).
TSA_BUILD ?= build-tsa
TSAN_BUILD ?= build-tsan
.PHONY: thread-safety tsan
thread-safety: deps-test
	JOBS=$(JOBS) scripts/thread_safety.sh $(TSA_BUILD)
tsan: deps-test
	JOBS=$(JOBS) scripts/tsan.sh $(TSAN_BUILD)

# The two packages built twice from scratch and compared, hardened and lintian-clean. Its own step
# of `make test`, not a ctest test: two whole builds beside the suite would only slow both.
.PHONY: package-check
package-check: deps-test
	packaging/check_deb.sh $(CURDIR) $$(sed -n 's/^project(quillmere VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) $(CURDIR)/LICENSE
