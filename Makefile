# Thin front end over CMake: the targets the README names.
BUILD ?= build
# The program alone (no tests, no benchmarks), for `make run` and `make install`.
PROGRAM_BUILD ?= build-program
DEB_BUILD ?= build-deb
# ROOT=DIR for another data directory than the settings file's root (default ~/purchase).
ROOT ?=
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all build program run test bench sanitize install deb clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FAULT_HOOKS=ON

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(PROGRAM_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PROGRAM_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

program: $(PROGRAM_BUILD)/CMakeCache.txt
	cmake --build $(PROGRAM_BUILD) -j $(JOBS)

# Builds the program only, creates the data directory when missing, and starts the program
# on it; the back-up uses the archiver of the build tree, beside the program as installed.
run: program
	$(PROGRAM_BUILD)/bin/quorvane --init $(if $(ROOT),--root "$(ROOT)")

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	for b in $(BUILD)/bin/bench_*; do $$b; done

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BENCH=OFF -DQV_FAULT_HOOKS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# make program && sudo make install [PREFIX=/usr/local] [DESTDIR=/staging]
install: program
	DESTDIR="$(DESTDIR)" cmake --install $(PROGRAM_BUILD) --prefix "$(PREFIX)"

# The Debian package, built with Debian's hardening flags: $(DEB_BUILD)/quorvane_VERSION_ARCH.deb
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DQV_DEB=ON
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && rm -f quorvane_*.deb && cpack -G DEB
	@ls $(DEB_BUILD)/quorvane_*.deb

clean:
	rm -rf $(BUILD) $(PROGRAM_BUILD) $(DEB_BUILD) build-asan
