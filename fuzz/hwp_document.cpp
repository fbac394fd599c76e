// Whole HWP files through the agent's content test, translation into a new
// document with its pictures, and the layout of every page.
#include "fuzz/fuzz_agent.h"
#include "libraries/hwp/hwp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".hwp", DA_Hangul_initialise, true);
}
