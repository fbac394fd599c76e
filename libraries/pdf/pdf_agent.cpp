// The PDF document agent: recognises PDF files and translates them into the
// document model, all pages in one pass or page 1 now and the others on
// request; owns the open-PDF context between page requests.
#include <stdio.h>
#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/images/fax/fax_decoder.h"
#include "libraries/images/image.h"
#include "libraries/images/images_slot.h"
#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/pdf/pdf_page_fonts.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/text/da_common.h"

namespace {

// Pages built on demand share the images they draw alike while any of them
// holds one; what no page holds any more goes. (Converted in one pass, the
// pages share the cache until the file closes.)
void dropImages(PDFFile *pdf) { PDFImage_pruneCache(pdf); }

const int32_t PdfDocType = 304;
const uint32_t PdfFileType = 24;

// Compares 16-bit units with the ASCII name and folds A to Z to lower case, so "Application/PDF"
// matches. A shorter input stops at its own terminator, which differs from the expected letter, so
// nothing past its end is read.
int evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  static const char want[] = "application/pdf";
  *score = 0;
  if (mime == nullptr) return 0;
  size_t i = 0;
  for (; want[i] != 0; i++) {
    uint16_t c = mime[i];
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    if (c != (uint16_t)want[i]) return 0;
  }
  // The score is given only when both strings end together: "application/pdfx" passes the loop but
  // keeps score 0.
  if (mime[i] == 0) *score = 100;
  return 0;
}

// Scores 50, half of what an exact MIME match earns. fileType is written only on recognition, so
// the caller's value stands otherwise. A read failure is returned as an error, whereas
// unrecognised data is a success with score 0.
int evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  *score = 0;
  const unsigned char *d = nullptr;
  size_t length = 0;
  int err = File_read(file, 1024, &d, &length);
  if (err != 0) return err;
  // The check sees at most the first 1024 bytes, whatever length the read reports.
  if (length > 1024) length = 1024;
  if (DA_Common_isPdfData(nullptr, d, length)) {
    *score = 50;
    *fileType = PdfFileType;
  }
  (void)File_readDone(file, 0);
  return 0;
}

// Sets up the document before the conversion proper. If that fails the file is closed here,
// because PDFtranslateDocument, which closes it on its own failures, has not been reached.
int translate(Kelda_Context *ctx, DocumentAgent *agent, void *loadData, File *file, void *doc, void *parent) {
  int err = Edr_Class_set((Edr *)doc, 4);
  if (err == 0) err = Edr_Class_set((Edr *)doc, 2);
  if (err != 0) {
    // The caller already gets err, so a memory failure while closing is marked as ignored instead
    // of replacing it.
    if (File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
    return err;
  }
  return PDFtranslateDocument(ctx, agent, loadData, file, doc, parent);
}

void finalise(Kelda_Context *, DocumentAgent *) {}

// Used where the outcome is already settled: a memory failure in the close is acknowledged to the
// error layer, and other close errors are dropped.
void closeIgnoringOom(PDFFile *pdf, Edr *doc) {
  if (PDFFile_Close(pdf, doc) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

// Until PDFFile_Open succeeds the file is closed directly on failure; afterwards cleanup goes
// through PDFFile_Close. With on-demand loading a successful conversion leaves pdf open in the
// document's agent context, where the page calls below find it, until Pdf_onDemandCleanup closes
// it.
int PDFtranslateDocument(Kelda_Context *ctx, DocumentAgent *agent, void *, File *file, void *docWord, void *parent) {
  Edr *doc = (Edr *)docWord;
  int err = Edr_setDocType(doc, PdfDocType);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err == 0) {
    // The dictionary belongs to this function until the document accepts it, so it is destroyed
    // here only when the hand-over fails.
    Ustrdict *dict = Ustrdict_createExt(pdfDictionarySeeds, 1);
    if (dict == nullptr) err = Error_OutOfMemory;
    else if ((err = Edr_setStringDictionary(doc, dict)) != 0) Ustrdict_destroy(dict);
  }
  PDFFile *pdf = nullptr;
  if (err == 0) err = PDFFile_Open(&pdf, ctx, file, doc, parent);
  if (err != 0) {
    ignoreOom(File_close(file));
    return err;
  }
  err = PDFFile_Convert(pdf);
  if (Edr_getOnDemandLoading(doc)) {
    if (err == 0) {
      // currentPage is the last page the loop reached. On success that is the page count, since
      // placeholders advance it too, or 1 for a thumbnail.
      if (agent != nullptr) agent->reserved = (uintptr_t)pdf->currentPage;
      Edr_setAgentContext(doc, pdf);
      PDFFile_Cleanup(pdf, doc, 0);
      dropImages(pdf);
      return 0;
    }
    // The page in progress is the one that failed, so the number before it is reported: a failure
    // on page 5 gives 4, and a failure before the loop started leaves 0.
    if (agent != nullptr) agent->reserved = (uintptr_t)(pdf->currentPage > 0 ? pdf->currentPage - 1 : pdf->currentPage);
  }
  closeIgnoringOom(pdf, doc);
  return err;
}

// Takes the page count from the root of the page tree, then visits the pages in order. On demand,
// page 1 is built and the others get placeholders; a thumbnail stops after page 1. The first page
// error ends the loop, and an error deferred by a page is returned only if no direct one occurred.
int PDFFile_Convert(PDFFile *pdf) {
  Edr *doc = pdf->document;
  PDFObject *pages = nullptr, *countObject = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_Pages, pdf->catalog, &pages);
  if (err != 0) return err;
  if (pages == nullptr) return PDF_Error_DictMissing;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Count, pages, &countObject)) != 0) return err;
  if (countObject == nullptr) return PDF_Error_IntMissing;
  int32_t count = 0;
  if ((err = PDFInterpret_Number_int(pdf, countObject, &count)) != 0) return err;
  if (count <= 0) return PDF_Error_NoPages;
  // A page per cross-reference entry at most: a damaged count cannot ask
  // for millions of placeholders.
  int64_t entries = 0;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next) entries += s->count;
  // With 120 entries a /Count of 5000 becomes 120. A table without entries gives no bound, so the
  // count then stands as read.
  if (entries > 0 && count > entries) count = (int32_t)entries;
  Progress *progress = doc != nullptr ? Edr_getProgress(doc) : nullptr;
  int32_t owed = 0;
  if (progress != nullptr) {
    ignoreOom(Progress_increment(progress, 2, 1));
    ignoreOom(Progress_incrementMax(progress, 1, count));
    // Progress steps still to be reported: one is paid off per visited page, and the rest go in
    // one step after the loop.
    owed = count;
  }
  int onDemand = doc != nullptr && Edr_getOnDemandLoading(doc);
  int thumbnail = doc != nullptr && Edr_isForThumbnail(doc);
  err = 0;
  for (int32_t n = 1; n <= count; n++) {
    // Set before the page is tried, because the failure report in PDFtranslateDocument and the
    // page index lookup both read it.
    pdf->currentPage = n;
    if (onDemand && n != 1) {
      err = PDFDisplay_PlaceHolder(pdf, n);
    } else {
      PDFPageManager_setCurrentPage(pdf, n);
      err = PDFDisplay_PageNumber(pdf, n);
      PDFScanner_minimise(pdf->scanner);
      // One pass keeps memory bounded: what the page loaded goes now.
      if (!onDemand) PDFFile_Cleanup(pdf, doc, 0);
      // The first page is laid out as soon as it is built, not when the
      // last one is: the reader sees it while the others are read.
      if (n == 1 && err == 0 && !onDemand && !thumbnail && count > 1 && doc != nullptr) (void)Edr_DocManager_layoutOnDemand(doc);
    }
    if (progress != nullptr) {
      ignoreOom(Progress_increment(progress, 1, 1));
      owed--;
    }
    if (err != 0 || thumbnail) break;
  }
  if (err == 0) {
    err = pdf->deferredError;
    // Cleared once taken, so that a later page request on the same open file does not report it
    // again.
    pdf->deferredError = 0;
  }
  // An early end must still bring progress to its maximum: if page 3 of 10 fails, the remaining 7
  // steps are added here.
  if (progress != nullptr && owed > 0) ignoreOom(Progress_increment(progress, 1, owed));
  return err;
}

// Builds page n, counted from 1, in a file that is kept open. The scanner, page data and image
// cache are trimmed on success and failure alike, since the file stays open for further requests.
int PDFFile_ConvertSinglePage(PDFFile *pdf, int32_t n) {
  PDFPageManager_setCurrentPage(pdf, n);
  pdf->currentPage = n;
  int err = PDFDisplay_PageNumber(pdf, n);
  PDFScanner_minimise(pdf->scanner);
  if (err == 0) {
    err = pdf->deferredError;
  }
  // Cleared even when a direct error hid it, so one page's failure cannot turn up as the result of
  // the next.
  pdf->deferredError = 0;
  PDFFile_Cleanup(pdf, pdf->document, err == Error_OutOfMemory);
  dropImages(pdf);
  return err;
}

void PDFFile_clearPage(PDFFile *pdf, int32_t n) {
  if (pdf == nullptr) return;
  PDFPageManager_removePage(pdf, n);
  dropImages(pdf);
}

int Pdf_translatePage(PDFFile *pdf, int32_t n) {
  if (pdf == nullptr) return Error_BadArgument;
  return PDFFile_ConvertSinglePage(pdf, n);
}

// The engine counts pages from 0 and this code from 1, so page 0 becomes page 1. A document
// without an open context gives a null pdf, which Pdf_translatePage turns into Error_BadArgument.
int DA_Pdf_translatePage(void *doc, int page) {
  return Pdf_translatePage((PDFFile *)Edr_getAgentContext((Edr *)doc), page + 1);
}

void DA_Pdf_clearPage(void *doc, int page) { PDFFile_clearPage((PDFFile *)Edr_getAgentContext((Edr *)doc), page + 1); }

// Closes the context kept by PDFtranslateDocument. A second call finds a null context and does
// nothing.
void Pdf_onDemandCleanup(void *docWord) {
  Edr *doc = (Edr *)docWord;
  PDFFile *pdf = (PDFFile *)Edr_getAgentContext(doc);
  if (pdf == nullptr) return;
  closeIgnoringOom(pdf, doc);
  // The pointer must go with the closed file, or a later page request would use freed state.
  Edr_setAgentContext(doc, nullptr);
}

void DA_Pdf_onDemandCleanup(void *doc) {
  if (doc != nullptr) Pdf_onDemandCleanup(doc);
}

int DA_Pdf_getBoundingBoxFromAnchor(void *doc, const uint16_t *anchor, int32_t box[4]) {
  return PDFDisplay_DecodeUrlAnchor(doc, anchor, box);
}

// Fills the agent's call table first and registers the image decoders last, so an error from here
// can leave the table already filled.
int DA_PDF_initialise(Kelda_Context *ctx, DocumentAgent *agent) {
  agent->evaluateMimeType = evaluateMimeType;
  agent->evaluateContent = evaluateContent;
  agent->translate = translate;
  agent->translatePage = DA_Pdf_translatePage;
  agent->clearPage = DA_Pdf_clearPage;
  agent->onDemandCleanup = DA_Pdf_onDemandCleanup;
  agent->getBoundingBoxFromAnchor = DA_Pdf_getBoundingBoxFromAnchor;
  agent->finalise = finalise;
  agent->data = nullptr;
  agent->reserved = 0;
  agent->enabled = 1;
  agent->givesPagesBack = 1;
  // An engine started without its image framework (a subset start) has no
  // decoder table to join; the agent still reads pages.
  if (ctx == nullptr || Images_slot(ctx)->images == nullptr) return 0;
  int err = Image_registerDecoder(ctx, Image_Pdfi_getDecoder());
  if (err != 0) return err;
  return Image_registerDecoder(ctx, Image_Fax_getDecoder());
}
