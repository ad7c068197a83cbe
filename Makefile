# SPDX-License-Identifier: GPL-3.0-or-later
# Wraps CMake: `make run` starts the station, `make test` builds and runs every test.
BUILD_TYPE ?= RelWithDebInfo
BUILD_DIR  ?= build
STATION_DIR ?= station
PREFIX     ?= /usr/local
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# Warnings are errors where the project's own compiler builds it (the tests,
# CI); a user's build on a newer compiler is not stopped by a new warning.
WERROR     ?= OFF
# Expanded where it is used, so that a target's own WERROR (make test's) counts.
CONFIG      = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DCWSTATION_WERROR=$(WERROR) $(CMAKE_ARGS)

.PHONY: all deps test-deps build run test install uninstall deb clean FORCE

all: build

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

# CMake configures again whenever the configuration asked for differs from the
# one the build tree was made with, not only when CMakeLists.txt changes.
$(BUILD_DIR)/.config: FORCE
	@mkdir -p $(BUILD_DIR)
	@echo '$(GENERATOR) $(CONFIG)' | cmp -s - $@ || echo '$(GENERATOR) $(CONFIG)' > $@

$(BUILD_DIR)/.configured: CMakeLists.txt $(BUILD_DIR)/.config
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) $(CONFIG)
	@touch $@

build: deps $(BUILD_DIR)/.configured
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The station runs in its own working directory, which holds the practice files
# (laid there by --init, never over files already there) and the ID file it writes.
run: deps $(BUILD_DIR)/.configured
	cmake --build $(BUILD_DIR) -j $(JOBS) --target cwstation
	$(BUILD_DIR)/bin/cwstation --init $(STATION_DIR) >/dev/null
	cd $(STATION_DIR) && $(abspath $(BUILD_DIR))/bin/cwstation $(ARGS)

# The tests are told what the tree was meant to be configured with (build.werror checks it).
test: WERROR = ON
test: test-deps $(BUILD_DIR)/.configured
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && CWSTATION_WERROR_EXPECTED=$(WERROR) ctest --output-on-failure -j $(JOBS)

# A tree already built installs without fetching a compiler. The list of what
# was installed is kept apart from CMake's own, which every install (the
# tests' too) overwrites, for `make uninstall`.
INSTALLED  := $(BUILD_DIR)/installed_files.txt
install: $(if $(wildcard $(BUILD_DIR)/bin/cwstation),,deps) $(BUILD_DIR)/.configured
	cmake --build $(BUILD_DIR) -j $(JOBS) --target cwstation
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	cp $(BUILD_DIR)/install_manifest.txt $(INSTALLED)

# Removes what `make install` put there; an edited /etc/cwstation.conf stays.
uninstall:
	DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(INSTALLED) -DBUILD_DIR=$(BUILD_DIR) -DEXAMPLE=dist/cwstation.conf -P cmake/uninstall.cmake
	@rm -f $(INSTALLED)

# cwstation_VERSION_ARCH.deb in the top of the tree; another ARCH than this
# machine's (arm64, armhf) is cross-built and its C++ tests run under qemu.
HOST_ARCH  := $(shell dpkg --print-architecture 2>/dev/null)
ARCH       ?= $(HOST_ARCH)
deb:
	@bash scripts/install-deps.sh --deb $(if $(filter-out $(HOST_ARCH),$(ARCH)),--cross $(ARCH))
	JOBS=$(JOBS) bash scripts/make-deb.sh $(ARCH)

clean:
	rm -rf $(BUILD_DIR)
