// Whole HWP files through the agent's content test and translation into a
// new document.
#include "fuzz/fuzz_agent.h"
#include "libraries/hwp/hwp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzAgent_initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".hwp", DA_Hangul_initialise);
}
