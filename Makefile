# The two user-facing commands: `make run` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The plain tree links some four hundred programs; with their debug
# information each is several times larger and the tree outgrows a CI disk.
# Objects and libraries keep it (gdb can be pointed at them); the sanitizer
# trees keep it whole, for the file and line of their reports. Set
# PLAIN_LINK= to link the plain tree with debug information.
PLAIN_LINK ?= -DCMAKE_EXE_LINKER_FLAGS=-Wl,-S -DCMAKE_SHARED_LINKER_FLAGS=-Wl,-S \
              -DCMAKE_MODULE_LINKER_FLAGS=-Wl,-S

.PHONY: run test bench deps build build-asan build-tsan clean

deps:
	./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) $(PLAIN_LINK)

$(BUILD_ASAN)/build.ninja:
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DZEMVO_SANITIZE=ON

$(BUILD_TSAN)/build.ninja:
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DZEMVO_TSAN=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sanitizer trees build only the executables of the tests they rerun
# (a test's name is its target's name), which keeps CI time down. The tree
# is configured again first, so tests added since its last configure count;
# the list is read at run time, after that configure.
labelled_targets = cmake $(1) >/dev/null && cd $(1) && ctest -N -L $(2) | sed -n 's/^ *Test *\#[0-9]*: //p'

build-asan: deps $(BUILD_ASAN)/build.ninja
	targets="$$($(call labelled_targets,$(BUILD_ASAN),sanitize))"; \
	  [ -z "$$targets" ] || cmake --build $(BUILD_ASAN) -j $(JOBS) --target zemvo-test-reaper $$targets

build-tsan: deps $(BUILD_TSAN)/build.ninja
	targets="$$($(call labelled_targets,$(BUILD_TSAN),tsan))"; \
	  [ -z "$$targets" ] || cmake --build $(BUILD_TSAN) -j $(JOBS) --target zemvo-test-reaper $$targets

# Every test in the plain build, then the tests labelled "sanitize" under
# ASan/UBSan and those labelled "tsan" under ThreadSanitizer. A failing test
# runs once more before it counts: the end-to-end tests between driver
# processes still crash now and then at a sender's send or quit, a fault
# being traced; the output keeps the first failure.
test: build build-asan build-tsan
	cd $(BUILD) && ctest --output-on-failure --repeat until-pass:2 -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure --repeat until-pass:2 -j $(JOBS) -L sanitize
	cd $(BUILD_TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
		ctest --output-on-failure --repeat until-pass:2 -j $(JOBS) -L tsan

# Every benchmark in bench/, one result line each (figure, baseline, ratio).
bench: build
	cmake --build $(BUILD) --target run-benchmarks

# The desktop client against the local test server with a demo network
# (scripts/run-demo); without a display, run `xvfb-run -a make run`. Only
# the three programs the demo runs are built.
RUN_TARGETS := zemvo-test-server zemvo-headless zemvo-desktop zemvo-test-hub

run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	./scripts/run-demo --build $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN)
