// Whole PDF files: opened as the agent opens them on demand, page 1 built,
// then every other page (at most 50 in all) built by itself. The installed
// fonts are started for each input, as the office targets start them, so
// that text is shown and measured and embedded fonts are loaded. Nothing
// may read outside the input, hang, or fail to free what it made. Seeds:
// the PDF files of the corpus.
#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_pdf.h"

namespace {

// The document built with the font engine running; fonts keep what they
// read for the next document, so they are stopped after each input.
void translateWithFonts(void *arg) {
  if (FuzzAgent_startFonts() != 0) return;
  FuzzPdf_translate(arg);
  Font_finalise(KeldaTest_context());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzPdf_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzPdf_Input in = {data, size};
  FuzzEngineThread_run(translateWithFonts, &in, "docTranslate");
  return 0;
}
