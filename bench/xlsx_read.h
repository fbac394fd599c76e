// Reading one .xlsx package through the import driver into its sheet
// tables on a soft thread, for the sheet benchmarks: the import's result and
// the engine bytes the loaded document holds.
#pragma once

#include <string>

#include "bench/bench_support.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/spreadsheetml/spreadsheetml.h"

namespace {

struct XlsxRun {
  Url *url;
  int result;
  size_t held; // engine bytes the loaded document holds
  bool formulas; // with the formula language, as the viewer reads
};

void translateXlsx(void *data) {
  XlsxRun *run = (XlsxRun *)data;
  run->result = -1;
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (run->formulas && Kelda_Start_subset(engine, Kelda_StartSubset_Spreadsheets, nullptr) != 0) {
    Kelda_Stop_subset(engine, Kelda_StartSubset_DocumentEngine);
    return;
  }
  size_t start = Heap_getAllocCount();
  File *file = nullptr;
  if (File_open(run->url, File_Mode_Read, &file, nullptr, engine) == 0) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(engine, &doc, &root) == 0) {
      Ooxml_Context *ooxml = nullptr;
      if (Ooxml_Context_create(engine, file, doc, root, &ooxml) == 0) {
        run->result = Spreadsheetml_translateDoc(ooxml);
        run->held = Heap_getAllocCount() - start;
        Ooxml_Context_destroy(ooxml);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    }
    File_close(file);
  }
  if (run->formulas) Kelda_Stop_subset(engine, Kelda_StartSubset_Spreadsheets);
  Kelda_Stop_subset(engine, Kelda_StartSubset_DocumentEngine);
}

// Reads the package at path (an absolute file name) once: the run's result
// and held bytes; the engine heap's peak over the read to *peak when asked.
// With formulas the formula language is started first, so that formulas
// are compiled as the viewer compiles them (else they are kept as text).
inline XlsxRun readXlsxOnce(const std::string &path, size_t *peak = nullptr, bool formulas = false) {
  Fs_initialise(engine, Fs_Systems_registerFileFss);
  XlsxRun run = {privateUrl("file://root" + path), 0, 0, formulas};
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  onSoftThread(translateXlsx, &run);
  if (peak != nullptr) *peak = Heap_getPeakAlloc() - before;
  Url_destroy(run.url);
  run.url = nullptr;
  Fs_finalise(engine, Fs_Systems_registerFileFss);
  return run;
}

} // namespace
