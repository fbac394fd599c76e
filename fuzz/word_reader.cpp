// Whole .doc files through the Word agent's content test and translation
// into a new document (text, lists, tables, sections, headers and fields).
#include "fuzz/fuzz_agent.h"
#include "libraries/word/word_reader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzAgent_initialise(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".doc", MSWord_initialise);
}
