# Entry points: `make run` builds the release tree and starts the viewer,
# `make test` builds the sanitizer tree and runs every test.
JOBS   ?= $(shell nproc)
CORPUS ?= $(abspath $(CURDIR)/../shared/corpus)
CMAKE_COMMON = -DKELDA_CORPUS_DIR=$(CORPUS)
# A new build folder uses Ninja when it is installed (scripts/setup installs
# it); an existing folder keeps the generator it was made with.
CONFIGURE = if [ -z "$$CMAKE_GENERATOR" ] && command -v ninja >/dev/null; then \
	export CMAKE_GENERATOR=Ninja; fi; cmake

.PHONY: all setup release run test test-build test-run tsan bench fuzz clean

all: release

setup:
	@bash scripts/setup

# The viewer's tree builds the viewer and the libraries it links, no test.
# Its engine libraries are compiled in the same batches as the test tree's
# (cmake/kelda.cmake), so the viewer is built from the translation units the
# tests compile, in about 80 % of the time files alone take.
release: setup
	$(CONFIGURE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKELDA_TESTS=OFF \
		-DKELDA_UNITY_ENGINE=ON $(CMAKE_COMMON)
	cmake --build build/release -j$(JOBS)

run: release
	@if [ -x build/release/apps/tablet-alien/tablet-alien ]; then \
		args="$(ARGS)"; \
		if [ -n "$$args" ] && [ ! -e "$$args" ] && [ -e "$(CORPUS)/$$args" ]; then \
			args="$(CORPUS)/$$args"; fi; \
		KELDA_DIRECTORY_RO="$(CURDIR)/build/release/res" build/release/apps/tablet-alien/tablet-alien $${args:+"$$args"}; \
	else \
		echo "the viewer program is not built yet"; \
	fi

# The sanitizer tree is compiled with clang when it is installed: it compiles
# the test programs in about 60 % of GCC's time. A tree keeps the compiler it
# was first configured with. The engine's libraries are compiled in batches
# too (cmake/kelda.cmake), which saves about 40 % of their compile time.
SANITIZE_CC = if [ ! -f build/test/CMakeCache.txt ] && command -v clang++ >/dev/null; then \
	export CC=clang CXX=clang++; fi;

# The pictures tests write for a reader to look at go to build/test/tmp
# (GoogleTest's temporary folder, TEST_TMPDIR), not to /tmp. ctest counts
# TEST_SLOTS slots per core: a test program's shard takes them all, a
# whole-system test, which mostly waits on the viewer it drives, one.
# Seven slots a core on two cores, where the whole-system cases of a sweep
# ran in 137 s at once fourteen and in 178 s at once ten, for the same
# processor time; five on up to four cores, where three left the cores
# waiting a third of the time; three on more, where five (forty tests at
# once on eight cores) ran no faster.
TEST_SLOTS ?= $(shell if [ $(JOBS) -le 2 ]; then echo 7; elif [ $(JOBS) -le 4 ]; then echo 5; else echo 3; fi)
# `make test` is `make test-build` (configure and build the tree) and then
# `make test-run` (run its tests); `.ci/run` calls the two itself and starts
# the release build between them.
define RUN_TESTS
	@mkdir -p build/test/tmp
	@cd build/test && TEST_TMPDIR=$(CURDIR)/build/test/tmp/ ctest --output-on-failure -j$$(( $(JOBS) * $(TEST_SLOTS) )) || { \
		echo "Failed test cases:"; bash ../../scripts/test-failures .; exit 1; }
endef
test: test-build
	$(RUN_TESTS)

test-build: setup
	$(SANITIZE_CC) $(CONFIGURE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKELDA_SANITIZE=ON \
		-DKELDA_UNITY_ENGINE=ON -DKELDA_TEST_SLOTS_PER_CORE=$(TEST_SLOTS) $(CMAKE_COMMON)
	cmake --build build/test -j$(JOBS)

test-run:
	$(RUN_TESTS)

# The cases that run engine threads on host threads, built with
# ThreadSanitizer in their own folder (not part of `make test`).
tsan: setup
	$(CONFIGURE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug $(CMAKE_COMMON) \
		"-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1 -g" "-DCMAKE_C_FLAGS=-fsanitize=thread -O1 -g" \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	@bash scripts/tsan-tests build/tsan $(JOBS)

bench: setup
	$(CONFIGURE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKELDA_BENCH=ON -DKELDA_TESTS=OFF $(CMAKE_COMMON)
	cmake --build build/bench -j$(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

# The fuzz targets alone, no test program.
fuzz: setup
	@if command -v clang++ >/dev/null; then \
		export CXX=clang++ CC=clang; $(CONFIGURE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DKELDA_FUZZ=ON \
			-DKELDA_TESTS=OFF $(CMAKE_COMMON) && \
		cmake --build build/fuzz -j$(JOBS); \
	else echo "clang is not installed: no fuzz targets"; fi

clean:
	rm -rf build
