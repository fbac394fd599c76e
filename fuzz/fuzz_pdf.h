// PDF fuzz targets: a document made from bytes in memory, its first page
// built and the rest of its pages (at most 50 in all) built one by one on
// demand, on a soft thread as the engine runs it, with the image system
// running and password requests cancelled.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_engine_thread.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/images/image.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_names.h"
#include "libraries/pdf/pdf_object.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"

struct FuzzPdf_Input {
  const uint8_t *data;
  size_t size;
};

inline int FuzzPdf_cancel(PDFFile *, void *, char **text, int *accepted) {
  *text = nullptr;
  *accepted = 0;
  return PDF_Error_PasswordCancelled;
}

inline void FuzzPdf_translate(void *arg) {
  const FuzzPdf_Input *in = (const FuzzPdf_Input *)arg;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    PDFFile *pdf = nullptr;
    Ustrdict *names = Ustrdict_createExt(pdfDictionarySeeds, 1);
    int err = names != nullptr ? Edr_setStringDictionary(doc, names) : 1;
    if (err != 0 && names != nullptr) Ustrdict_destroy(names);
    if (err == 0) err = Edr_Class_set(doc, 4);
    doc->pageOnDemand = 1;
    EStream *st = err == 0 ? EStream_fromMemory(in->data, in->size) : nullptr;
    // The open owns the stream, also when it fails.
    if (st != nullptr && PDFFile_OpenStreamEx(&pdf, ctx, st, doc, FuzzPdf_cancel, nullptr) == 0) {
      pdf->parentGroup = root;
      if (PDFFile_Convert(pdf) == 0) {
        Edr_setAgentContext(doc, pdf);
        for (int i = 1; i < pdf->currentPage && i < 50; i++) (void)DA_Pdf_translatePage(doc, i);
        DA_Pdf_onDemandCleanup(doc);
      } else {
        PDFFile_Close(pdf, doc);
      }
    }
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

inline int FuzzPdf_start() {
  int err = FuzzEngineThread_start();
  if (err == 0) err = Image_initialise(KeldaTest_context(), nullptr, Image_Start_NoWorkers, 5);
  return err;
}

inline void FuzzPdf_run(const uint8_t *data, size_t size) {
  FuzzPdf_Input in = {data, size};
  FuzzEngineThread_run(FuzzPdf_translate, &in, "docTranslate");
}
