// Whole presentations through the agent's content test, translation into a
// new document and the layout of every slide, with the memory-block table
// grown before the first input.
#include "fuzz/fuzz_agent.h"
#include "libraries/powerpoint/ppt_reader.h"

// Each picture of a presentation stays registered as a memory block while
// its document lives, and the table of blocks keeps the room it grew to:
// room made here, before the first input, is not taken for a leak.
static int warmBlockTable() {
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

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".ppt", DA_Ppt_initialise, true);
}
