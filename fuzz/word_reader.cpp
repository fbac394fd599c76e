// Whole .doc files through the Word agent's content test and translation
// into a new document (text, lists, tables, sections, headers, fields,
// pictures and drawings), with the pictures decoded and the memory-block
// table grown before the first input.
#include "fuzz/fuzz_agent.h"
#include "libraries/word/word_reader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return FuzzAgent_run(data, size, ".doc", MSWord_initialise);
}
