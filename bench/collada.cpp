// Loading a COLLADA model into its control tree (the recording stand-in for
// the controls) beside expat alone parsing the same bytes with empty
// handlers: the largest corpus model, and a triangulated sphere whose
// meshes are all built.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/files_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/gpu/collada/collada.h"
#include "libraries/gpu/tests/support/control_recorder.h"
#include "libraries/platform/kelda_context.h"

namespace {

// The benchmarks' Arg value indexes this list, and the chosen name also becomes the result label,
// so a new entry needs its own Arg in both registrations.
const char *kModels[] = {"COLLADA.dae", "sphere_triangulate.dae"};

// Returns the whole file read in binary mode, so the size counts the bytes on disk. A file that
// won't open and an empty one both give an empty string, which both callers treat as a missing
// corpus.
std::string readModel(int index) {
  std::string text;
  FILE *f = fopen((std::string(KELDA_CORPUS_DIR) + "/dae/" + kModels[index]).c_str(), "rb");
  if (f == nullptr) return text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

void BM_ColladaLoad(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Files_slot(ctx)->fileSystem == nullptr && Fs_initialise(ctx, Fs_Systems_registerLegacy) != 0) {
    state.SkipWithError("no file system");
    return;
  }
  std::string text = readModel((int)state.range(0));
  if (text.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  Url *url = nullptr;
  // Registered once, outside the timed loop, so each pass loads through the same url; text stays
  // in scope until after Url_destroy.
  if (FileFss_registerMemoryFile(ctx, text.data(), text.size(), "dae", &url) != 0) {
    state.SkipWithError("no memory file");
    return;
  }
  ControlRecorder recorder;
  ControlRecorder_start(&recorder);
  for (auto _ : state) {
    IUnknownBaseClass *control = nullptr;
    Content_load(recorder.manager, nullptr, url, &control);
    // Releasing inside the loop makes teardown part of the measured time.
    IUnknownBaseClass_release(control);
  }
  ControlRecorder_stop(&recorder);
  Url_destroy(url);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  state.SetLabel(kModels[state.range(0)]);
}
BENCHMARK(BM_ColladaLoad)->Arg(0)->Arg(1);

void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noChars(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  std::string text = readModel((int)state.range(0));
  if (text.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    // An expat parser that has taken its final buffer can't start another document without a
    // reset, so each pass makes and frees its own.
    XML_Parser p = XML_ParserCreate("utf-8");
    XML_SetElementHandler(p, noStart, noEnd);
    XML_SetCharacterDataHandler(p, noChars);
    XML_Status s = XML_STATUS_OK;
    // Feeds 4096-byte pieces and stops at the first error; 10,000 bytes go in as 4096, 4096 and
    // 1808.
    for (size_t i = 0; i < text.size() && s == XML_STATUS_OK; i += 4096)
      s = XML_Parse(p, text.data() + i, (int)std::min<size_t>(4096, text.size() - i), XML_FALSE);
    // Every piece was passed as not final, so this empty call is what tells expat the document has
    // ended.
    XML_Parse(p, "", 0, XML_TRUE);
    XML_ParserFree(p);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  state.SetLabel(kModels[state.range(0)]);
}
BENCHMARK(BM_ExpatAlone)->Arg(0)->Arg(1);

} // namespace
