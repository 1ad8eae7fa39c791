# A thin front door over the CMake presets of CMakePresets.json.
.PHONY: run build test test-sanitize bench clean

build:
	cmake --preset release
	cmake --build --preset release

run: build
	./build/primi

test:
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

bench:
	cmake --preset bench
	cmake --build --preset bench
	./build-bench/primi_bench

clean:
	rm -rf build build-test build-sanitize build-bench
