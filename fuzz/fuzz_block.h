// Fuzz input handed to a reader as a file: the bytes are registered as a
// memory block reached through the local file service, named by a URL, and
// engine memory is checked for growth once the reader is done with them.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

// The local file service, and the memory service that readers hand the
// pictures they unpack to, as the engine has them.
inline int FuzzBlock_registerServices(Kelda_Context *ctx, int flag) {
  int error = Fs_Systems_registerFileFss(ctx, flag);
  if (error == 0) error = Fs_Systems_registerMemFss(ctx, flag);
  return error;
}

// Starts the engine and the file services; call from LLVMFuzzerInitialize.
inline int FuzzBlock_startEngine() {
  int error = KeldaTest_startEngine();
  if (error == 0) error = Fs_initialise(KeldaTest_context(), FuzzBlock_registerServices);
  return error;
}

// The engine as above with soft threads and the shut-down callbacks, for
// targets that read each input on an engine thread.
inline int FuzzBlock_startThreadedEngine() {
  int error = FuzzBlock_startEngine();
  if (error == 0) error = KeldaTest_startSoftThreads();
  if (error == 0) error = ShutdownCallbacks_initialise(KeldaTest_context());
  return error;
}

// Runs fn on a new engine thread called name, then lets the scheduler run
// until nothing is left to do.
inline void FuzzBlock_runOnEngineThread(void (*fn)(void *), const char *name) {
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(KeldaTest_context(), &t, 2, fn, nullptr, name, 0) == 0) {
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
  }
}

// One input as a file. `url` is null when out of memory.
struct FuzzBlock {
  Kelda_Context *ctx;
  uint32_t id;
  Url *url;
  size_t before;
};

// Registers data as a block named "file://root/RAM:<id>/<leaf>". The leaf
// is an extension starting with '.' (".doc"): the memory service reads hex
// fields up to it, so a leaf such as "f.hwp" would not open. Returns
// non-zero when the block could not be registered (nothing to close then).
inline int FuzzBlock_open(FuzzBlock *block, const uint8_t *data, size_t size, const char *leaf) {
  if (leaf[0] != '.') abort();
  block->ctx = KeldaTest_context();
  block->url = nullptr;
  block->before = Pal_Mem_Test_allocatedBytes();
  if (FileVeneer_registerBlock(block->ctx, (void *)data, (uint32_t)size, (uint32_t)size, nullptr,
                               &block->id) != 0)
    return 1;
  char text[64];
  snprintf(text, sizeof text, "file://root/RAM:%x/%s", block->id, leaf);
  uint16_t *wide = ustrdupchar(text);
  block->url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  return 0;
}

// Withdraws the block, then aborts if engine memory grew. Engine memory is
// not seen by the leak sanitizer: check it here. The first input may leave
// the file service's lasting tables behind, so it sets the baseline.
inline void FuzzBlock_close(FuzzBlock *block) {
  static size_t baseline = 0;
  Url_destroy(block->url);
  block->url = nullptr;
  FileVeneer_withdrawBlock(block->ctx, block->id);
  size_t after = Pal_Mem_Test_allocatedBytes();
  if (baseline == 0) baseline = after > block->before ? after : block->before;
  if (after > baseline) {
    fprintf(stderr, "engine memory grew from %zu to %zu bytes\n", baseline, after);
    abort();
  }
}

// Pictures a reader unpacks stay registered as memory blocks while their
// document lives, and the table of blocks keeps the room it grew to: room
// made before the first input (call from LLVMFuzzerInitialize) is not
// taken for a leak.
inline int FuzzBlock_warmBlockTable() {
  enum { Blocks = 1024 };
  static unsigned char byte;
  uint32_t ids[Blocks] = {};
  int err = 0;
  for (int i = 0; i < Blocks && err == 0; i++)
    err = FileVeneer_registerBlock(KeldaTest_context(), &byte, 1, 1, nullptr, &ids[i]);
  for (int i = 0; i < Blocks; i++)
    if (ids[i] != 0) FileVeneer_withdrawBlock(KeldaTest_context(), ids[i]);
  return err;
}
