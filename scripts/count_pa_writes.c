// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the program's writes to its PulseAudio stream: loaded with
// LD_PRELOAD, it passes every pa_stream_write on and, at exit, appends how
// many there were and over how many seconds to the file $CW_COUNT_WRITES.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef int (*write_fn)(void*, const void*, size_t, void (*)(void*), int64_t, int);
static unsigned long writes;
static struct timespec first, last;

int pa_stream_write(void* s, const void* data, size_t bytes, void (*free_cb)(void*), int64_t offset, int seek) {
  static write_fn real;
  if (!real) real = (write_fn)dlsym(RTLD_NEXT, "pa_stream_write");
  clock_gettime(CLOCK_MONOTONIC, writes++ ? &last : &first);
  return real(s, data, bytes, free_cb, offset, seek);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("CW_COUNT_WRITES");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%lu %.3f\n", writes, (double)(last.tv_sec - first.tv_sec) + (last.tv_nsec - first.tv_nsec) * 1e-9);
  fclose(f);
}
