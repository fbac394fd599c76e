#include "libraries/excel/xls_agent.h"

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/excel/xls_writer.h"
#include "libraries/files/url.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"

namespace {

constexpr uint32_t FileTypeWorkbook = 33;
constexpr int32_t DocTypeWorkbook = 303;

// An editable BIFF8 workbook gets the workbook's editing hooks; when every
// sheet became a sheet table it can also be saved: it keeps its source for
// the writer and gets the save-as hook.
int offerSave(Edr *doc, Excel_Reader *reader) {
  CompactTable_Workbook *wb = reader->workbook;
  if (reader->version != Excel_BIFF8 || !reader->editable || wb == nullptr) return 0;
  const Edr_DocumentEditCallbacks *edit = Edr_Hooks_workbookEditCallbacks(doc);
  int err = edit != nullptr ? Edr_setDocumentEditCallback(doc, edit) : 0;
  if (err != 0) return err;
  uint32_t tables = 0;
  for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next)
    if ((s->kind == CompactTable_SheetKind_Worksheet && s->content != nullptr) ||
        (s->kind == CompactTable_SheetKind_Chart && s->keptFirst != nullptr)) // copied from the source
      tables++;
  if (tables != reader->sheetCount) return 0;
  Url *source = nullptr;
  err = Edr_getSourceUrl(doc, &source);
  if (err != 0 || source == nullptr) return err;
  Url_destroy(wb->source);
  wb->source = source;
  return Edr_setSaveAsCallback(doc, Excel_saveAsCallback);
}

// Whether the file is a bare BIFF stream, as the versions before Excel 5
// (and some exporters) wrote it outside a compound file: it starts with a
// BOF record of BIFF2, 3, 4 or 5.
bool rawBiff(File *file) {
  static const unsigned char bofs[][2] = {{0x09, 0x00}, {0x09, 0x02}, {0x09, 0x04}, {0x09, 0x08}};
  for (const auto &bof : bofs)
    if (Ole_fileStartsWith(file, bof, 2)) return true;
  return false;
}

} // namespace

int DA_Excel_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  *score = 0;
  if (mime != nullptr &&
      (ustrcasecmpchar(mime, "application/vnd.ms-excel") == 0 || ustrcasecmpchar(mime, "application/excel") == 0))
    *score = 100;
  return 0;
}

int DA_Excel_evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  static const uint16_t workbook[] = {'W', 'o', 'r', 'k', 'b', 'o', 'o', 'k', 0};
  static const uint16_t book[] = {'B', 'o', 'o', 'k', 0};
  *score = 0;
  Ole_docFile *docFile = nullptr;
  int err = Ole_docFile_openByFileHandle(file, &docFile);
  if (err == 0) {
    Ole_stream *stream = nullptr;
    err = Ole_stream_openByName(docFile, &stream, 0, workbook);
    if (err == 3586) {
      err = Ole_stream_openByName(docFile, &stream, 0, book);
      if (err != 3586) err = 0;
    }
    if (err == 0) {
      *score = 100;
      *fileType = FileTypeWorkbook;
    }
    (void)Ole_stream_close(&stream); // frees it: fails only for a stream of another file
    (void)Ole_docFile_close(&docFile); // read only: nothing to commit
  }
  if (err == 1) return 1;
  return File_setPos(file, 0);
}

int Excel_translateFile(Kelda_Context *ctx, void *, void *, Ole_docFile *docFile, Edr *doc, void *rootGroup) {
  int err = Edr_setDocType(doc, DocTypeWorkbook);
  if (err != 0) return err;
  Excel_Reader *reader = nullptr;
  Edr_Obj root = (Edr_Obj)rootGroup;
  int ownRoot = 0;
  if (root == nullptr) {
    err = Edr_getRoot(doc, &root);
    if (err != 0) return err;
    ownRoot = 1;
  }
  err = Excel_readWorkbookInto(ctx, docFile, doc, root, &reader);
  if (reader != nullptr) Edr_setReadOnlyRecommended(doc, reader->readOnlyRecommended);
  if (err == 0) err = offerSave(doc, reader);
  // A fault the import worked around (a chart text given a size of its
  // own) is reported once the whole workbook is in the document.
  if (err == 0 && reader != nullptr) err = reader->deferred;
  Excel_Reader_destroy(reader);
  if (ownRoot) Edr_Obj_releaseHandle(doc, root);
  return err;
}

int DA_Excel_translate(Kelda_Context *ctx, DocumentAgent *, void *a, File *file, void *document, void *rootGroup) {
  auto *doc = (Edr *)document;
  int err = Edr_Class_set(doc, 2);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err == 0 && Pal_Properties_getInt(ctx, ctx->properties, "Quarel_readInLargeBlocks", 0) != 0) {
    int zero = 0;
    err = File_setInfo(file, 2048, &zero);
  }
  Ole_docFile *docFile = nullptr;
  if (err == 0) err = Ole_docFile_openByFileHandle(file, &docFile);
  if (err == Ole_Err_BadSignature && rawBiff(file)) err = Excel_Err_BadVersion;
  if (err == 0) {
    Edr_setAgentContext(doc, doc);
    err = Excel_translateFile(ctx, a, nullptr, docFile, doc, rootGroup);
    (void)Ole_docFile_close(&docFile); // read only: nothing to commit
  }
  if (File_close(file) == 1) Error_setIgnoreErrOom();
  return err;
}

int DA_Excel_translatePage(void *, int) { return 0; }

void DA_Excel_onDemandCleanup(void *doc) { Edr_setAgentContext((Edr *)doc, nullptr); }

void DA_Excel_finalise(Kelda_Context *, DocumentAgent *) {}

int DA_Excel_initialise(Kelda_Context *, DocumentAgent *agent) {
  agent->evaluateMimeType = DA_Excel_evaluateMimeType;
  agent->evaluateContent = DA_Excel_evaluateContent;
  agent->translate = DA_Excel_translate;
  agent->translatePage = DA_Excel_translatePage;
  agent->onDemandCleanup = DA_Excel_onDemandCleanup;
  agent->finalise = DA_Excel_finalise;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}
