// Whole presentations through the agent's content test, translation into a
// new document and the layout of every slide, with the memory-block table
// grown before the first input.
#include "fuzz/fuzz_agent.h"
#include "libraries/powerpoint/ppt_reader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".ppt", DA_Ppt_initialise, true);
}
