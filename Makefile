# A thin front door over the CMake presets of CMakePresets.json.
.PHONY: run build install install-strip package test test-sanitize fuzz memcheck bench clean format-check test-clang golden

# Seconds each fuzz target runs for under `make fuzz`.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))

build:
	cmake --preset release
	cmake --build --preset release

run: build
	./build/primi

# The program and its man page under PREFIX, staged below DESTDIR when given.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The same with the binary stripped.
install-strip: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip

# The Debian package of the release build, build/primi_<version>_<arch>.deb.
package: build
	cmake --build --preset release --target package

test:
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

# The tests once more, built with clang 14.
test-clang:
	cmake --preset test-clang
	cmake --build --preset test-clang
	ctest --preset test-clang

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

# Each target in turn, from the seeds of fuzz/corpus/<target>/ and what earlier
# runs found (build-fuzz/corpus/<target>/); an input that breaks a property is
# kept in build-fuzz/artifacts/.
fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz
	@mkdir -p build-fuzz/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "fuzz $$t for $(FUZZ_SECONDS) s"; \
	  if ! ./build-fuzz/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	      -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/$$t- \
	      build-fuzz/corpus/$$t fuzz/corpus/$$t 2> build-fuzz/$$t.log; then \
	    tail -n 60 build-fuzz/$$t.log; exit 1; \
	  fi; \
	  sed -n 's/^stat::number_of_executed_units: */  executions: /p' build-fuzz/$$t.log; \
	done

# A small and two large lists under valgrind, on the test build of the program.
MEMCHECK_REPLIES = 100\n3\ns\n1000000000000000000000000000000\n2\ns\n$(shell printf '1%.0s' $$(seq 100))\n1\nn\n
memcheck:
	cmake --preset test
	cmake --build --preset test --target primi
	printf '$(MEMCHECK_REPLIES)' | valgrind --error-exitcode=1 --leak-check=full \
	  ./build-test/primi > build-test/memcheck.screen
	test "$$(grep -c 'PRIMO' build-test/memcheck.screen)" -eq 6

# The benchmarks of the code, then the whole program beside GMP's own lister.
bench: build
	cmake --preset bench
	cmake --build --preset bench
	./build-bench/primi_bench
	bench/process_ratio.sh build/primi build-bench/gmp_list

# Every source of src, tests, bench and fuzz as .clang-format writes it.
FORMAT_FILES = $(shell git ls-files 'src/*.[ch]pp' 'tests/*.[ch]pp' 'bench/*.[ch]pp' 'fuzz/*.[ch]pp')
format-check:
	@clang-format-14 --dry-run --Werror $(FORMAT_FILES) && echo "format-check: every source as .clang-format writes it"

# The release binary through the recorded session of tests/golden/.
golden: build
	tests/golden/check.sh build/primi

clean:
	rm -rf build build-test build-sanitize build-fuzz build-bench build-clang
