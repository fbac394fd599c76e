// Whole PDF files: opened as the agent opens them on demand, page 1 built,
// then every other page (at most 50 in all) built by itself. Nothing may
// read outside the input, hang, or fail to free what it made. Seeds: the
// PDF files of the corpus.
#include "fuzz/fuzz_pdf.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzPdf_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzPdf_run(data, size);
  return 0;
}
