# Wraps CMake: `make run` starts the station, `make test` builds and runs every test.
BUILD_TYPE ?= RelWithDebInfo
BUILD_DIR  ?= build
STATION_DIR ?= station
PREFIX     ?= /usr/local
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test install clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/.configured: CMakeLists.txt
	@bash scripts/install-deps.sh
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	@touch $@

build: $(BUILD_DIR)/.configured
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The station runs in its own working directory, which holds the practice files
# and the station ID file it writes.
run: deps build
	@bash scripts/prepare-station-dir.sh $(STATION_DIR)
	cd $(STATION_DIR) && ../$(BUILD_DIR)/cwstation $(ARGS)

test: deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
