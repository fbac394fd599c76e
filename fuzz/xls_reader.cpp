// Whole binary workbooks (.xls) through the agent's content test and
// translation into a new document (sheet tables and their objects).
#include "fuzz/fuzz_agent.h"
#include "libraries/excel/xls_agent.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzAgent_initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".xls", DA_Excel_initialise);
}
