// Whole presentations through the agent's content test and translation into a
// new document, with the memory-block table grown before the first input.
#include "fuzz/fuzz_agent.h"
#include "libraries/powerpoint/ppt_reader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".ppt", DA_Ppt_initialise);
}
