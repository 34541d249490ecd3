# The README's two commands: `make run` and `make test`.
BUILD   := build/release
ASAN    := build/asan
JOBS    := $(shell nproc)

.PHONY: deps configure build asan run test bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Everything: the program, every test and benchmark.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The layers that need no display (rtl, vx, dx, icons, models and the fuzz replays) are
# tested a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DPICTORRA_SANITIZE=ON -DPICTORRA_GUI=OFF \
	  -DPICTORRA_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# Only the program and the libraries it links.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pictorra
	@$(BUILD)/pictorra

# The widget and window tests start X servers of their own; the one of xvfb-run serves any
# other program that wants a display. Without -noreset it resets whenever its last client
# leaves, and drops a client that connects in that moment.
test: build asan
	@echo "== sanitizer build =="
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 600
	@echo "== release build (under Xvfb) =="
	@cd $(BUILD) && NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
	  ctest -j $(JOBS) --output-on-failure --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build
