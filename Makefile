# Two commands for a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARTEFACTS := $(BUILD_DIR)/Tessaran_artefacts/Release
STANDALONE := $(ARTEFACTS)/Standalone/Tessaran
RENDER := $(BUILD_DIR)/tessaran-render
PREFIX_BIN ?= $(HOME)/.local/bin

.PHONY: deps configure build run test install uninstall deb test-hosts bench clean test-tsan test-asan fuzz screenshots mutate

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTESSARAN_BUILD_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display found (DISPLAY is not set); the Tessaran app needs a desktop session." >&2; \
	    echo "The built app is $(STANDALONE); plug-ins are in $(ARTEFACTS)/VST3 and $(ARTEFACTS)/LV2." >&2; \
	    exit 1; \
	fi
	@$(STANDALONE)

test: build
	@cd $(BUILD_DIR) && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 900

install: build
	@PREFIX_BIN="$(PREFIX_BIN)" scripts/install-user.sh install $(BUILD_DIR)

uninstall:
	@PREFIX_BIN="$(PREFIX_BIN)" scripts/install-user.sh uninstall $(BUILD_DIR)

# A Debian package of everything (CPack), then checked: file list, lintian, and the plug-ins,
# app and renderer run from the package unpacked into a temporary folder.
VERSION := $(shell sed -n 's/^project.Tessaran VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB := $(BUILD_DIR)/tessaran_$(VERSION)_$(shell dpkg --print-architecture 2>/dev/null || echo amd64).deb
deb: build
	@scripts/install-deps.sh --extra @deb
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && echo "Built $(DEB)"
	@tests/package/check_deb.sh $(DEB) $(BUILD_DIR)

# The package in real hosts from Debian: Ardour 7 headless and jalv on a JACK dummy server.
test-hosts: deb
	@scripts/install-deps.sh --extra @hosts
	@tests/hosts-real/run.sh $(DEB)

bench: deps
	@scripts/install-deps.sh --extra calf-plugins mda-lv2 valgrind
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTESSARAN_BUILD_TESTS=ON -DTESSARAN_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tessaran_bench tessaran_host_check Tessaran_Standalone tessaran_render
	@$(BUILD_DIR)/bench/tessaran_bench
	@for setup in defaults heavy modulated; do BENCH=$(BUILD_DIR)/bench/tessaran_bench bench/instructions_per_frame.sh $$setup "32 256 2048"; done
	@for setup in defaults heavy modulated; do BENCH=$(BUILD_DIR)/bench/tessaran_bench bench/instructions_per_frame.sh $$setup "32 256 2048" 98304 quality=clean; done
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target tessaran_tests >/dev/null
	@$(BUILD_DIR)/tests/tessaran_tests --gtest_filter=CleanQuality.AliasingProbeAgainstStandard | grep " kHz "
	@xvfb-run -a $(BUILD_DIR)/tests/host/tessaran_host_check_artefacts/Release/tessaran_host_check --compare-peers 2>/dev/null
	@bench/peer_instructions.sh $(BUILD_DIR)/tests/host/tessaran_host_check_artefacts/Release/tessaran_host_check
	@bench/gui_idle_cpu.sh $(STANDALONE) 20
	@RENDER=$(RENDER) bench/render_60s.sh

# Rendered with a throwaway home, so the example presets never land in your own folder.
screenshots: build
	@home=$$(mktemp -d) && HOME=$$home xvfb-run -a -s "-screen 0 1920x1200x24" \
	    $(BUILD_DIR)/tessaran_screenshots $(BUILD_DIR)/screenshots; status=$$?; rm -rf "$$home"; exit $$status

# Sanitizer runs of the whole test suite, framework included; not part of `make test`.
test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARAN_SANITIZE=thread >/dev/null
	@cmake --build build-tsan --parallel $(JOBS) --target tessaran_tests
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/sanitizers/tsan.supp" \
	    xvfb-run -a -s "-screen 0 1920x1200x24" ./tests/tessaran_tests

test-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTESSARAN_SANITIZE=address;undefined" >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan --parallel $(JOBS)
	@cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
	    LSAN_OPTIONS="suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0" \
	    xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 1800

# One-line faults planted in the audio code one at a time, each judged by the audio tests; not part
# of `make test`. Options through MUTATE_ARGS, e.g. MUTATE_ARGS="--files RingDSP --lines 40-90".
MUTATE_ARGS ?=
mutate:
	@scripts/install-deps.sh --extra python3
	@tools/mutate/mutate.py $(MUTATE_ARGS)

# libFuzzer over setStateInformation: `make fuzz FUZZ_RUNS=100000` (or FUZZ_SECONDS=60). The length
# limit takes in the corpus's deep-nesting seeds (30 000 levels, some 200 KB).
FUZZ_RUNS ?= 100000
FUZZ_SECONDS ?= 0
fuzz:
	@scripts/install-deps.sh --extra clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    "-DTESSARAN_SANITIZE=address;undefined" -DTESSARAN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz --parallel $(JOBS) --target tessaran_state_fuzzer
	@mkdir -p build-fuzz/corpus && cp tests/fuzz/corpus/* build-fuzz/corpus/
	@build-fuzz/tests/tessaran_state_fuzzer -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=262144 -timeout=10 -artifact_prefix=build-fuzz/ build-fuzz/corpus

clean:
	@rm -rf $(BUILD_DIR) build-tsan build-asan build-fuzz build-mutate build-mutate-asan
