// The .xlsx save: the driver that walks the source package and the filter
// toolkit every part writer shares.
#include "libraries/spreadsheetml/ssml_save.h"

#include <string.h>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/excel/compact_table.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/runtime/kelda_seams.h"

namespace {

// Rebuilds a workbook package by walking the source package's relationships from its root, handing
// known part kinds to their own writers and copying the rest. The walk uses a growing part list as
// its queue, while a parallel sheet list ties source parts to the sheets in the model. Writers
// share one context, which holds a single open part, its XML writer, pending text and the first
// error, so parts are written one after another. Without a usable source, the same writers
// generate the package from the model alone. Output goes to a temporary file that replaces the
// target only once it has been closed without error.
const char MainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char StrictMainNs[] = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// The save's test seams on one engine: the step of the next save that fails
// (0: none).
const char SeamsKey = 0;
// One record per engine, looked up by the address of SeamsKey, so the key's value plays no part.
// The header comes first so that the generic seam pointer can be cast to this type.
struct Seams {
  Kelda_Seams header;
  int injected;
};

// Frees both lists with the strings they own. The worksheet behind s->sheet belongs to the model,
// and s->partName is borrowed from a part entry, so neither is freed through the sheet.
void freeSheets(Ssml_SaveContext *c) {
  for (Ssml_SaveSheet *s = c->sheetsHead; s != nullptr;) {
    Ssml_SaveSheet *next = s->next;
    Pal_Mem_free(s->relId);
    Pal_Mem_free(s);
    s = next;
  }
  c->sheetsHead = c->sheetsTail = nullptr;
  for (Ssml_SavePart *p = c->partsHead; p != nullptr;) {
    Ssml_SavePart *next = p->next;
    Pal_Mem_free(p->name);
    Pal_Mem_free(p);
    p = next;
  }
  c->partsHead = c->partsTail = nullptr;
}

// Lists the model's worksheets and chart sheets in workbook order and skips other kinds. When
// memory runs out the partial list stays on the context, and freeSheets releases it at the end of
// the save.
int buildSheets(Ssml_SaveContext *c) {
  for (CompactTable_Worksheet *w = c->workbook->sheets; w != nullptr; w = w->next) {
    if (w->kind != CompactTable_SheetKind_Worksheet && w->kind != CompactTable_SheetKind_Chart) continue;
    auto *s = (Ssml_SaveSheet *)Pal_Mem_calloc(1, sizeof(Ssml_SaveSheet));
    if (s == nullptr) return Error_OutOfMemory;
    s->sheet = w;
    if (c->sheetsTail != nullptr) c->sheetsTail->next = s;
    else c->sheetsHead = s;
    c->sheetsTail = s;
  }
  return 0;
}

// Links a source part name to a sheet still in the model. A sheet without a sourcePart cannot
// match, and a null result for a sheet part means the model no longer has that sheet.
Ssml_SaveSheet *sheetBySourcePart(Ssml_SaveContext *c, const uint16_t *name) {
  for (Ssml_SaveSheet *s = c->sheetsHead; s != nullptr; s = s->next)
    if (s->sheet->sourcePart != nullptr && ustrcmp(s->sheet->sourcePart, name) == 0) return s;
  return nullptr;
}

// The relationship kind; the strict vocabulary counts as the transitional.
int relKind(const uint16_t *type) {
  static const char Strict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
  static const char Base[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const size_t n = sizeof Strict - 1;
  // Types outside the strict vocabulary, a null type and the bare strict prefix go straight to the
  // normal lookup. Only a type with something after the prefix is rewritten:
  // ".../ooxml/officeDocument/relationships/table" becomes
  // ".../officeDocument/2006/relationships/table".
  if (type == nullptr || (size_t)ustrlen(type) <= n || ustrncmpchar(type, Strict, n) != 0) return Ssml_Rels_getType(type);
  char full[160];
  size_t k = sizeof Base - 1;
  memcpy(full, Base, k);
  for (const uint16_t *p = type + n; *p != 0; p++) {
    // The + 2 leaves room for this character and the terminator. A suffix that is too long or not
    // ASCII is treated as an unknown kind, so its part is copied rather than rewritten.
    if (*p >= 0x80 || k + 2 > sizeof full) return Ssml_Rel_Other;
    full[k++] = (char)*p;
  }
  full[k] = 0;
  uint16_t *wide = ustrdupchar(full);
  int kind = wide != nullptr ? Ssml_Rels_getType(wide) : Ssml_Rel_Other;
  Pal_Mem_free(wide);
  return kind;
}

Ssml_SavePart *findPart(Ssml_SaveContext *c, const uint16_t *name) {
  for (Ssml_SavePart *p = c->partsHead; p != nullptr; p = p->next)
    if (ustrcmp(p->name, name) == 0) return p;
  return nullptr;
}

// Takes ownership of name, even on failure, when it frees it. The sheet being visited becomes the
// owner of the new part, so c->currentSheet must be right before a part's relationships are
// walked.
int appendPart(Ssml_SaveContext *c, uint16_t *name, int kind, int dropped) {
  auto *p = (Ssml_SavePart *)Pal_Mem_calloc(1, sizeof(Ssml_SavePart));
  if (p == nullptr) {
    Pal_Mem_free(name);
    return Error_OutOfMemory;
  }
  p->name = name;
  p->kind = kind;
  p->owner = c->currentSheet;
  p->dropped = dropped;
  if (c->partsTail != nullptr) c->partsTail->next = p;
  else c->partsHead = p;
  c->partsTail = p;
  return 0;
}

// Copies the part's relationship part; a part without one is fine.
int copyRelsPart(Ssml_SaveContext *c, const uint16_t *name) {
  uint16_t *rels = nullptr;
  int err = Opc_resolveRelsPartName(name, &rels);
  if (err == 0) err = Opc_copyPart(c->source, c->destination, rels);
  Pal_Mem_free(rels);
  return err == Opc_Error_NotFound ? 0 : err;
}

// Carries the source's content type over as an override for this exact part name. When the source
// gives no type, nothing is registered and the call still succeeds.
int registerSourceType(Ssml_SaveContext *c, const uint16_t *name) {
  uint16_t *type = nullptr;
  int err = Opc_getContentType(c->source, name, &type);
  if (err == 0 && type != nullptr) err = Opc_addContentType(c->destination, Opc_ContentType_Override, type, name);
  Pal_Mem_free(type);
  return err;
}

// Whether a workbook relationship is carried over.
bool keepWorkbookRel(Ssml_SaveContext *c, int kind, const uint16_t *target) {
  switch (kind) {
  case Ssml_Rel_CalcChain: return false;
  case Ssml_Rel_SharedStrings: return Ssml_Save_partStringCount(c->workbook) > 0;
  case Ssml_Rel_Worksheet:
  case Ssml_Rel_Chartsheet: return target != nullptr && sheetBySourcePart(c, target) != nullptr;
  default: return true;
  }
}

// The relationship walk of a part (null: the package root).
int walkRels(Ssml_SaveContext *c, const uint16_t *name, bool isWorkbook, bool dropped) {
  Opc_Rels *rels = nullptr;
  int err = Opc_Rels_open(c->source, name, &rels);
  // An ordinary part may have no relationships, but a package root without them leads nowhere, so
  // there the error stands.
  if (err == Opc_Error_NotFound && name != nullptr) return 0;
  if (err != 0) return err;
  Opc_Rel *rel = nullptr;
  while (err == 0 && (err = Opc_Rels_readRel(rels, &rel)) == 0 && rel != nullptr) {
    const uint16_t *type = Opc_Rel_getType(rel);
    if (type == nullptr) continue;
    int kind = relKind(type);
    uint16_t *target = nullptr;
    bool external = Opc_Rel_getMode(rel) == Opc_Rel_External;
    if (!external) {
      err = Ooxml_Opc_getAbsoluteRelTarget(rel, &target);
      if (err != 0) break;
      // A part is queued once, under the kind, owner and dropped flag of the first relationship
      // that reaches it. This keeps shared parts from being written twice and ends the walk when
      // parts refer to each other in a circle.
      if (findPart(c, target) == nullptr) {
        // The flag passes down from a dropped part to what it reaches, and it starts at a workbook
        // relationship whose sheet is gone from the model.
        bool drop = dropped || (isWorkbook && (kind == Ssml_Rel_Worksheet || kind == Ssml_Rel_Chartsheet) &&
                                sheetBySourcePart(c, target) == nullptr);
        err = appendPart(c, ustrdup(target), kind, drop);
        // A failed ustrdup shows up here as an entry with a null name. It has to be caught before
        // findPart compares names again.
        if (err == 0 && c->partsTail->name == nullptr) err = Error_OutOfMemory;
      }
      if (err == 0 && isWorkbook && (kind == Ssml_Rel_Worksheet || kind == Ssml_Rel_Chartsheet)) {
        Ssml_SaveSheet *s = sheetBySourcePart(c, target);
        // The first relationship to a sheet wins; later ones to the same part leave relId alone.
        // The id is a copy owned by the sheet, while partName points into the part list and lives
        // only as long as that list.
        if (s != nullptr && s->relId == nullptr && Opc_Rel_getId(rel) != nullptr) {
          s->relId = ustrdup(Opc_Rel_getId(rel));
          if (s->relId == nullptr) err = Error_OutOfMemory;
          s->partName = findPart(c, target)->name;
        }
      }
    } else {
      // The target of an external relationship is no part of this package, so it is not queued,
      // and with this kind keepWorkbookRel lets it through.
      kind = Ssml_Rel_Other;
    }
    // The source's id is reused, so the relId recorded for a sheet matches the relationship
    // written to the new package.
    if (err == 0 && isWorkbook && Opc_Rel_getId(rel) != nullptr &&
        keepWorkbookRel(c, kind, external ? nullptr : target))
      err = Opc_Rels_addRelWithId(c->workbookRels, Opc_Rel_getId(rel), Opc_Rel_getTarget(rel), type,
                                  Opc_Rel_getMode(rel), nullptr, nullptr);
    Pal_Mem_free(target);
  }
  Opc_Rels_discard(rels);
  return err;
}

// Writes or copies one queued part and then walks its relationships, which may add more parts to
// the end of the queue. It first restores the part's owner as the current sheet, so writers and
// newly found parts are tied to the right sheet.
int visitPart(Ssml_SaveContext *c, Ssml_SavePart *p) {
  c->currentSheet = p->owner;
  uint16_t *type = nullptr;
  int err = Opc_getContentType(c->source, p->name, &type);
  Pal_Mem_free(type);
  if (err != 0) return err;
  bool isWorkbook = false;
  bool rewritten = true;
  if (p->dropped) {
    // A sheet deleted from the model: its own part goes; what it reaches is
    // copied unchanged.
    if (p->kind == Ssml_Rel_Worksheet || p->kind == Ssml_Rel_Chartsheet) return walkRels(c, p->name, false, true);
    // A part reached only through a dropped sheet is copied as it stands instead of going to a
    // writer, since no sheet in the model backs it.
    err = Opc_copyPartRels(c->source, c->destination, p->name, 0);
    if (err == Opc_Error_NotFound || err == Opc_Error_Exists) err = 0;
    return err == 0 ? walkRels(c, p->name, false, true) : err;
  }
  switch (p->kind) {
  case Ssml_Rel_Chart: err = Ssml_Save_Chart_savePart(c, p->name); break;
  case Ssml_Rel_Comments: err = Ssml_Save_Comments_savePart(c, p->name); break;
  case Ssml_Rel_PivotTable: err = Ssml_Save_Table_savePart(c, p->name, 1); break;
  case Ssml_Rel_Table: err = Ssml_Save_Table_savePart(c, p->name, 0); break;
  case Ssml_Rel_SharedStrings:
    // Setting the flag stops the end of the save from generating a second shared string part. The
    // styles case below works the same way.
    c->sharedStringsWritten = 1;
    err = Ssml_Save_Sst_savePart(c, p->name);
    break;
  case Ssml_Rel_Styles:
    c->stylesWritten = 1;
    err = Ssml_Save_Stylesheet_savePart(c, p->name);
    break;
  case Ssml_Rel_VmlDrawing: err = Ssml_Save_Vml_savePart(c, p->name); break;
  case Ssml_Rel_OfficeDocument:
    isWorkbook = true;
    // The workbook is only parsed at this point. Its relationships are opened for the walk below
    // to fill, and the part itself is written after the sheets, once the sheet list and ids are
    // settled.
    err = Ssml_Save_Workbook_parsePart(c, p->name);
    if (err == 0) err = Opc_Rels_create(c->destination, p->name, &c->workbookRels);
    if (err == 0 && c->workbookPart == nullptr && (c->workbookPart = ustrdup(p->name)) == nullptr) err = 1;
    break;
  case Ssml_Rel_Worksheet: {
    Ssml_SaveSheet *s = sheetBySourcePart(c, p->name);
    if (s != nullptr && s->sheet->kind == CompactTable_SheetKind_Worksheet) {
      c->currentSheet = s;
      p->owner = s;
    }
    err = Ssml_Save_Worksheet_savePart(c, p->name);
    // The part counts as rewritten only if its sheet is in the model and is marked written after
    // the call. Otherwise the relationship part and content type steps below are skipped.
    rewritten = s != nullptr && s->written;
    break;
  }
  case Ssml_Rel_CalcChain: return 0;
  default:
    err = Opc_copyPartRels(c->source, c->destination, p->name, 0);
    // A dangling relationship, or a part two names reach, is no failure.
    if (err == Opc_Error_NotFound || err == Opc_Error_Exists) err = 0;
    rewritten = false;
    if (p->kind == Ssml_Rel_Chartsheet) {
      Ssml_SaveSheet *s = sheetBySourcePart(c, p->name);
      if (s != nullptr) {
        c->currentSheet = s;
        p->owner = s;
        // A chart sheet is copied rather than regenerated, so it is marked written here. Making it
        // the current sheet gives its drawings and charts the right owner during the walk.
        s->written = 1;
      }
    }
    break;
  }
  if (err == Opc_Error_NotFound) err = 0; // a part the source names but lacks
  // Writers produce only the part's content, so its relationships and content type are added here.
  // Copied parts skip this step, and so does the workbook, which has not been written yet.
  if (err == 0 && rewritten && p->kind != Ssml_Rel_OfficeDocument) {
    switch (p->kind) {
    case Ssml_Rel_Chart:
    case Ssml_Rel_PivotTable:
    case Ssml_Rel_VmlDrawing:
    case Ssml_Rel_Worksheet: err = copyRelsPart(c, p->name); break;
    default: break;
    }
    // With no strings to write, the shared string part gets no content type, in line with
    // keepWorkbookRel, which leaves out its relationship.
    if (err == 0 && !(p->kind == Ssml_Rel_SharedStrings && Ssml_Save_partStringCount(c->workbook) == 0))
      err = registerSourceType(c, p->name);
  }
  if (err == 0) err = walkRels(c, p->name, isWorkbook, false);
  return err;
}

int saveFromSource(Ssml_SaveContext *c) {
  c->currentSheet = nullptr;
  int err = walkRels(c, nullptr, false, false);
  // The list grows while it is being walked: visitPart appends what it finds, and p->next is read
  // only after the visit. With root to workbook to sheet1 and sheet2, both sheets are visited
  // before the parts that sheet1 refers to.
  for (Ssml_SavePart *p = c->partsHead; p != nullptr && err == 0; p = p->next) err = visitPart(c, p);
  // Only a visit to an office document part creates workbookRels, so null here means the source
  // led to no workbook.
  if (err == 0 && c->workbookRels == nullptr) err = Ssml_Err_NoWorkbook;
  // This must come before the workbook is written, because sheets the walk did not reach still
  // need their parts.
  if (err == 0) err = Ssml_Save_Worksheet_saveUnprocessed(c);
  if (err == 0) err = Ssml_Save_Workbook_savePart(c, c->workbookPart);
  return err;
}

// A null part name asks the sheet and workbook writers to work from the model alone. The
// relationships are created first so that there is an object for the sheets to be added to.
int saveWithoutSource(Ssml_SaveContext *c) {
  c->mainNamespace = MainNs;
  int err = Opc_Rels_create(c->destination, Ssml_Save_Workbook_getDefaultName(), &c->workbookRels);
  if (err == 0) err = Ssml_Save_Worksheet_savePart(c, nullptr);
  if (err == 0) err = Ssml_Save_Workbook_savePart(c, nullptr);
  return err;
}

// With a source, the root's relationships are copied over; without one, a single relationship to
// the workbook is created. An error from closing is reported only if nothing failed earlier.
int packageRels(Ssml_SaveContext *c) {
  if (c->source != nullptr) return Opc_copyPartRels(c->source, c->destination, nullptr, 0);
  Opc_Rels *rels = nullptr;
  int err = Opc_Rels_create(c->destination, nullptr, &rels);
  uint16_t *target = ustrdupchar("xl/workbook.xml");
  uint16_t *type = ustrdupchar("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
  if (err == 0 && (target == nullptr || type == nullptr)) err = Error_OutOfMemory;
  if (err == 0) err = Opc_Rels_addRel(rels, target, type, Opc_Rel_Internal, nullptr, nullptr);
  int closeErr = Opc_Rels_close(rels);
  if (err == 0) err = closeErr;
  Pal_Mem_free(target);
  Pal_Mem_free(type);
  return err;
}

// Failure is not reported: c->source simply stays null, and the caller then builds the package
// from the model.
void openSource(Ssml_SaveContext *c) {
  Url *url = nullptr;
  if (Edr_getSourceUrl(c->document, &url) != 0 || url == nullptr) return;
  // A remote source is read through the cache its import filled.
  int err = File_isRemoteUrl(c->context, url)
                ? File_openCached(url, File_Mode_Read, &c->sourceFile, nullptr, c->context, nullptr, nullptr, 2)
                : File_open(url, File_Mode_Read, &c->sourceFile, nullptr, c->context);
  // The file is closed and cleared when it cannot be read as a package, so that the clean-up does
  // not close it a second time.
  if (err == 0 && Opc_createFromFile(c->context, c->sourceFile, Opc_Mode_Read, &c->source) != 0) {
    c->source = nullptr;
    (void)File_close(c->sourceFile); // read only: nothing to tell
    c->sourceFile = nullptr;
  }
  Url_destroy(url);
}

// A new temporary file beside target.
int temporaryBeside(Kelda_Context *ctx, const Url *target, Url **temp) {
  static const uint16_t prefix[] = {'x', 'l', 's', 'x', 0};
  return File_getTempUrlBeside(ctx, target, prefix, temp);
}

// Used where an error is dropped because an earlier one is being returned, or because a failed
// delete changes nothing for the caller.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// After a successful save, what the model keeps of the saved positions:
// each comment's stored cell becomes its current one.
void commit(Ssml_SaveContext *c) {
  Edr_writeLockDocumentNonInterruptible(c->document);
  for (Ssml_SaveSheet *s = c->sheetsHead; s != nullptr; s = s->next) {
    CompactTable *t = Ssml_Save_table(s);
    if (t != nullptr) Ssml_AttachedObj_Comments_update(t);
  }
  Edr_writeUnlockDocument(c->document);
}

} // namespace

/* ---- the toolkit ------------------------------------------------------------------------------ */

void Ssml_Save_fail(Ssml_SaveContext *ctx, int err) {
  if (ctx != nullptr && ctx->error == 0) ctx->error = err;
}

// An end tag that brings depth back to skipDepth closes the skipped element itself, so skipping
// ends there but that tag is not written either. With skipDepth 2, the end tag taking depth from 4
// to 3 stays inside the skipped part, and the one from 3 to 2 ends it.
void XMLCALL Ssml_Save_copyEnd(void *user, const char *) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth--;
  if (ctx->skipping) {
    if (ctx->depth == ctx->skipDepth) ctx->skipping = 0;
    return;
  }
  Ssml_Save_fail(ctx, Ssml_Save_endElement(ctx));
}

// The content pointer is a table only for the worksheet kind, so callers should come through here
// rather than cast it themselves.
CompactTable *Ssml_Save_table(const Ssml_SaveSheet *sheet) {
  if (sheet == nullptr || sheet->sheet == nullptr || sheet->sheet->kind != CompactTable_SheetKind_Worksheet)
    return nullptr;
  return (CompactTable *)sheet->sheet->content;
}

// One worksheet with bit 2 set in displayFlags is enough to give 1 for the whole workbook. Sheets
// without content are ignored.
int Ssml_Save_is1904(const CompactTable_Workbook *workbook) {
  if (workbook == nullptr) return 0;
  for (const CompactTable_Worksheet *w = workbook->sheets; w != nullptr; w = w->next)
    if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr &&
        (((const CompactTable *)w->content)->displayFlags & 2))
      return 1;
  return 0;
}

// Opens the part and its writer in the context, which has room for one of each, so the previous
// part must be closed first. On failure both are released and set to null, and nothing is left to
// close.
int Ssml_Save_createPart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  int err = Opc_Part_create(ctx->destination, partName, &ctx->part);
  if (err != 0) {
    ctx->part = nullptr;
    return err;
  }
  err = XmlWriter_createFromOpcPart(ctx->context, ctx->part, &ctx->writer);
  if (err == 0) err = XmlWriter_startDocument(ctx->writer, "1.0", "UTF-8", "yes");
  if (err != 0) {
    XmlWriter_destroy(ctx->writer);
    ctx->writer = nullptr;
    ignoreOom(Opc_Part_close(ctx->part));
    ctx->part = nullptr;
  }
  // The prefix belongs to the previous part's root element. Left in place, it would qualify names
  // in a part that does not declare it.
  Pal_Mem_free(ctx->mainPrefix);
  ctx->mainPrefix = nullptr;
  return err;
}

// Finishes the document before closing the part beneath it. Each step runs even if an earlier one
// failed, and the first error is the one returned.
int Ssml_Save_closePart(Ssml_SaveContext *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  int err = 0;
  if (ctx->writer != nullptr) {
    err = XmlWriter_endDocument(ctx->writer);
    int finish = XmlWriter_finish(ctx->writer);
    if (err == 0) err = finish;
    XmlWriter_destroy(ctx->writer);
    ctx->writer = nullptr;
  }
  int closeErr = Opc_Part_close(ctx->part);
  ctx->part = nullptr;
  if (err != 0) {
    ignoreOom(closeErr);
    return err;
  }
  return closeErr;
}

namespace {
// A non-zero result stops the parser, so an error stored by a handler ends the parse early.
int XMLCALL stopOnError(void *user) { return ((Ssml_SaveContext *)user)->error; }
} // namespace

// Runs one source part through the handlers that installer sets. The filter state is reset first,
// because the context is reused from part to part and leftover depth, skipping or text would spoil
// the next one.
int Ssml_Save_parsePart(Ssml_SaveContext *ctx, const uint16_t *partName, Ssml_Save_Installer installer) {
  if (ctx == nullptr || partName == nullptr || installer == nullptr || ctx->source == nullptr)
    return Error_MissingArgument;
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(ctx, nullptr, &parser);
  if (err != 0) return err;
  ctx->partFlag = 0;
  ctx->stack.top = -1;
  ctx->skipping = 0;
  ctx->depth = 0;
  ctx->skipDepth = 0;
  ctx->error = 0;
  Ssml_Utils_freeTempBuffer(&ctx->text);
  installer(parser);
  // Set after the installer has run, so this text handler is the one in force when parsing starts.
  XML_SetCharacterDataHandler(parser, Ssml_Save_charDataHandler);
  err = Ooxml_Parser_parse(ctx->source, parser, partName, stopOnError);
  Ooxml_Parser_destroy(parser);
  if (err == Ooxml_Error_Parse) err = Ssml_Save_Err_Malformed;
  // Handlers cannot return errors, so theirs is collected from the context here, then cleared so
  // that the next part starts without it.
  if (err == 0) err = ctx->error;
  ctx->error = 0;
  return err;
}

// Attributes are name and value pairs, as the parser delivers them. A null or empty name ends the
// list.
int Ssml_Save_startElement(Ssml_SaveContext *ctx, const char *name, const char **attributes) {
  if (ctx == nullptr || name == nullptr) return Error_MissingArgument;
  int err = XmlWriter_startElement(ctx->writer, name);
  for (int i = 0; err == 0 && attributes != nullptr && attributes[i] != nullptr && attributes[i][0] != 0; i += 2)
    err = XmlWriter_attribute(ctx->writer, attributes[i], attributes[i + 1]);
  return err;
}

// Writes the collected text without ending the element, for use when something else must follow
// the text inside it. The buffer is emptied even if the write fails.
int Ssml_Save_flushText(Ssml_SaveContext *ctx) {
  int err = 0;
  if (ctx->text.text != nullptr && ctx->text.length > 0)
    err = XmlWriter_characters(ctx->writer, ctx->text.text, ctx->text.length);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  return err;
}

int Ssml_Save_endElement(Ssml_SaveContext *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  int err = 0;
  // Pending text belongs inside the element, so it has to be written before the end tag.
  if (ctx->text.text != nullptr && ctx->text.length > 0)
    err = XmlWriter_characters(ctx->writer, ctx->text.text, ctx->text.length);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  if (err == 0) err = XmlWriter_endElement(ctx->writer);
  return err;
}

// The parser may deliver one run of text in several pieces, so they are gathered here and written
// in one go later. Text inside a skipped element is discarded.
void XMLCALL Ssml_Save_charDataHandler(void *user, const char *text, int length) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx == nullptr || ctx->error != 0 || ctx->skipping || length <= 0) return;
  Ssml_Save_fail(ctx, Ssml_Utils_createOrAppendChar(text, length, &ctx->text));
}

// For xmlns:x="uri" the result is "x", which the caller must free. A default declaration has no
// colon and is passed over, so finding no prefix is a success with a null result.
int Ssml_Save_getNsPrefix(const char **attributes, const char *uri, char **prefix, int *length) {
  if (uri == nullptr || prefix == nullptr || length == nullptr) return Error_MissingArgument;
  *prefix = nullptr;
  *length = 0;
  for (int i = 0; attributes != nullptr && attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    if (attributes[i][0] == 0) break;
    if (strcmp(attributes[i + 1], uri) != 0) continue;
    const char *colon = strchr(attributes[i], ':');
    if (colon == nullptr) continue;
    *prefix = Ustring_strdup(colon + 1);
    if (*prefix == nullptr) return Error_OutOfMemory;
    *length = (int)strlen(*prefix);
    return 0;
  }
  return 0;
}

char *Ssml_Save_createElement(const char *prefix, const char *localName) {
  if (prefix == nullptr || localName == nullptr) return nullptr;
  size_t a = strlen(prefix), b = strlen(localName);
  // The two extra bytes hold the colon and the terminator: "x" and "row" need 1 + 3 + 2 = 6 bytes
  // for "x:row".
  char *out = (char *)Pal_Mem_malloc(a + b + 2);
  if (out == nullptr) return nullptr;
  memcpy(out, prefix, a);
  out[a] = ':';
  memcpy(out + a + 1, localName, b + 1);
  return out;
}

int Ssml_Save_addContentType(Ssml_SaveContext *ctx, const uint16_t *partName, const char *contentType) {
  if (ctx == nullptr || partName == nullptr || contentType == nullptr) return Error_MissingArgument;
  uint16_t *type = ustrdupchar(contentType);
  if (type == nullptr) return Error_OutOfMemory;
  int err = Opc_addContentType(ctx->destination, Opc_ContentType_Override, type, partName);
  Pal_Mem_free(type);
  return err;
}

int Ssml_Save_addWorkbookRel(Ssml_SaveContext *ctx, const uint16_t *target, const char *type, Opc_Rel **out) {
  if (ctx == nullptr || target == nullptr || type == nullptr) return Error_MissingArgument;
  uint16_t *t = ustrdupchar(type);
  if (t == nullptr) return Error_OutOfMemory;
  int err = Opc_Rels_addRel(ctx->workbookRels, target, t, Opc_Rel_Internal, nullptr, out);
  Pal_Mem_free(t);
  return err;
}

// To be called on a part's root element, before localName and name are used. The transitional
// namespace is tried first, then the strict one; a null prefix means main names are written
// without one.
int Ssml_Save_rootPrefix(Ssml_SaveContext *ctx, const char **attributes) {
  Pal_Mem_free(ctx->mainPrefix);
  ctx->mainPrefix = nullptr;
  int length = 0;
  int err = Ssml_Save_getNsPrefix(attributes, MainNs, &ctx->mainPrefix, &length);
  if (err == 0 && ctx->mainPrefix == nullptr) err = Ssml_Save_getNsPrefix(attributes, StrictMainNs, &ctx->mainPrefix, &length);
  return err;
}

// Returns null for an element of another namespace. With the main prefix "x", both "x:row" and
// "row" give "row", while "x14:row" gives null because the lengths must match as well as the
// letters.
const char *Ssml_Save_localName(Ssml_SaveContext *ctx, const char *name) {
  const char *colon = strchr(name, ':');
  if (colon == nullptr) return name;
  const char *p = ctx->mainPrefix;
  if (p != nullptr && strlen(p) == (size_t)(colon - name) && strncmp(p, name, (size_t)(colon - name)) == 0)
    return colon + 1;
  return nullptr;
}

// The result may point into a buffer in the context that the next call overwrites, so use it
// before asking for another name.
const char *Ssml_Save_name(Ssml_SaveContext *ctx, const char *localName) {
  if (ctx->mainPrefix == nullptr || ctx->mainPrefix[0] == 0) return localName;
  size_t a = strlen(ctx->mainPrefix), b = strlen(localName);
  if (a + b + 2 > sizeof ctx->qualified) return localName;
  memcpy(ctx->qualified, ctx->mainPrefix, a);
  ctx->qualified[a] = ':';
  memcpy(ctx->qualified + a + 1, localName, b + 1);
  return ctx->qualified;
}

int Ssml_Save_open(Ssml_SaveContext *ctx, const char *localName, const char *const *pairs) {
  int err = XmlWriter_startElement(ctx->writer, Ssml_Save_name(ctx, localName));
  // A null value leaves out just that attribute, while a null name ends the list. Callers can thus
  // keep optional attributes in a fixed array, as textElement does with xml:space.
  for (int i = 0; err == 0 && pairs != nullptr && pairs[i] != nullptr; i += 2)
    if (pairs[i + 1] != nullptr) err = XmlWriter_attribute(ctx->writer, pairs[i], pairs[i + 1]);
  return err;
}

int Ssml_Save_leaf(Ssml_SaveContext *ctx, const char *localName, const char *const *pairs) {
  int err = Ssml_Save_open(ctx, localName, pairs);
  if (err == 0) err = XmlWriter_endElement(ctx->writer);
  return err;
}

int Ssml_Save_textElement(Ssml_SaveContext *ctx, const char *localName, const char *text, int preserve) {
  const char *pairs[] = {"xml:space", preserve ? "preserve" : nullptr, nullptr};
  int err = Ssml_Save_open(ctx, localName, pairs);
  if (err == 0 && text != nullptr && text[0] != 0) err = XmlWriter_characters(ctx->writer, text, strlen(text));
  if (err == 0) err = XmlWriter_endElement(ctx->writer);
  return err;
}

int Ssml_Save_close(Ssml_SaveContext *ctx) { return XmlWriter_endElement(ctx->writer); }

int Ssml_Save_attr(Ssml_SaveContext *ctx, const char *name, const char *value) {
  return XmlWriter_attribute(ctx->writer, name, value);
}

int Ssml_Save_attrInt(Ssml_SaveContext *ctx, const char *name, int64_t value) {
  char b[32];
  return XmlWriter_attribute(ctx->writer, name, Pal_itoa((int)value, b, 10));
}

// A single cell gives one reference, such as "B2", unless always is set, which gives "B2:B2". The
// buffer must have room for two references, the colon and the terminator.
void Ssml_Save_rangeText(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn, int always,
                         char *out) {
  int n = SSheet_Utils_getCellRefString(firstColumn, firstRow, 0, 0, out);
  if (n < 0) n = 0;
  if (always || firstRow != lastRow || firstColumn != lastColumn) {
    out[n++] = ':';
    SSheet_Utils_getCellRefString(lastColumn, lastRow, 0, 0, out + n);
  }
}

// Null text is a success with a null result; otherwise the caller frees the string. At least one
// byte is allocated, so the terminator always fits.
int Ssml_Save_utf8(const uint16_t *text, char **out) {
  *out = nullptr;
  if (text == nullptr) return 0;
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(text, &utf8, &utf16);
  *out = (char *)Pal_Mem_malloc(utf8 > 0 ? utf8 : 1);
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)[0] = 0;
  Ustring_copyUnicodeToUtf8(*out, text);
  return 0;
}

// XML readers may drop white space at the ends of a text unless xml:space says otherwise. So " a"
// needs the attribute, and "a b" does not.
int Ssml_Save_needsPreserve(const char *text) {
  if (text == nullptr || text[0] == 0) return 0;
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; };
  return space(text[0]) || space(text[strlen(text) - 1]);
}

char *Ssml_Save_doubleToStr(double value, int mode, char *buffer) {
  Pal_sprintf(buffer, mode == 2 ? "%.2f" : "%.15g", value);
  // Zeros are trimmed only after a decimal point and never in exponent form, where they count:
  // "1.5e+20" stays as it is. In mode 2, 2.5 goes from "2.50" to "2.5", and 3 from "3.00" through
  // "3." to "3".
  if (strchr(buffer, '.') != nullptr && strchr(buffer, 'e') == nullptr && strchr(buffer, 'E') == nullptr) {
    size_t n = strlen(buffer);
    while (n > 0 && buffer[n - 1] == '0') buffer[--n] = 0;
    if (n > 0 && buffer[n - 1] == '.') buffer[--n] = 0;
  }
  return buffer;
}

int Ssml_Save_Test_injectFailure(Kelda_Context *ctx, int where) {
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->injected = where;
  return 0;
}

int Ssml_Save_injected(Kelda_Context *ctx, int where) {
  Seams *seams = (Seams *)Kelda_Seams_find(ctx, &SeamsKey);
  if (seams == nullptr || seams->injected != where) return 0;
  // The failure fires once; clearing it lets the next save on the same engine succeed.
  seams->injected = 0;
  return Ssml_Save_InjectedError;
}

/* ---- the save --------------------------------------------------------------------------------- */

int Ssml_Save_saveAsCallback(Kelda_Context *ctx, Edr *doc, const Url *target) {
  if (ctx == nullptr || doc == nullptr || target == nullptr) return Error_MissingArgument;
  auto *c = (Ssml_SaveContext *)Pal_Mem_calloc(1, sizeof(Ssml_SaveContext));
  if (c == nullptr) return Error_OutOfMemory;
  c->document = doc;
  c->context = ctx;
  c->target = target;
  c->stack.top = -1;
  c->mainNamespace = MainNs;
  // The lock is held until the output is closed, since the sheet list and the writers use the
  // model's own objects rather than copies.
  Edr_readLockDocument(doc);
  c->workbook = CompactTable_Workbook_retrieveFromEdrLocked(doc);
  int err = c->workbook == nullptr ? 19 : 0;
  if (err == 0) err = buildSheets(c);
  Url *temp = nullptr;
  File *out = nullptr;
  if (err == 0) err = temporaryBeside(ctx, target, &temp);
  if (err == 0) err = File_open(temp, File_Mode_Write, &out, nullptr, ctx);
  if (err == 0) err = Opc_createFromFile(ctx, out, Opc_Mode_Write, &c->destination);
  if (err == 0) {
    openSource(c);
    err = c->source != nullptr ? saveFromSource(c) : saveWithoutSource(c);
  }
  // Covers a save without a source as well as a source that has no such part.
  if (err == 0 && !c->sharedStringsWritten) err = Ssml_Save_Sst_savePart(c, nullptr);
  if (err == 0 && !c->stylesWritten) err = Ssml_Save_Stylesheet_savePart(c, nullptr);
  if (err == 0) err = packageRels(c);
  // Clean-up, whatever happened; a failed close fails the save.
  if (c->writer != nullptr) {
    XmlWriter_destroy(c->writer);
    c->writer = nullptr;
  }
  // A part is still open here only if its writer stopped on an error, so the result of closing it
  // cannot matter more than that error.
  if (c->part != nullptr) ignoreOom(Opc_Part_close(c->part));
  c->part = nullptr;
  Opc_destroy(c->source);
  if (c->sourceFile != nullptr) (void)File_close(c->sourceFile); // read only: nothing to tell
  // Closing order matters: the workbook's relationships go before the package they belong to, and
  // the package before the file beneath it. Each close can still write data, so its error fails
  // the save.
  int closeErr = Opc_Rels_close(c->workbookRels);
  if (err == 0) err = closeErr;
  else ignoreOom(closeErr);
  closeErr = Opc_destroy(c->destination);
  if (err == 0) err = closeErr;
  else ignoreOom(closeErr);
  if (out != nullptr) {
    closeErr = File_close(out);
    if (err == 0) err = closeErr;
    else ignoreOom(closeErr);
  }
  Edr_readUnlockDocument(doc);
  // The seam sits between the finished temporary file and the rename, so a test can check that a
  // late failure leaves the target as it was.
  if (err == 0) err = Ssml_Save_injected(ctx, 1);
  if (err == 0) err = File_rename(ctx, temp, target);
  // If the save or the rename failed, the temporary file is removed. The error from the save is
  // returned whatever the delete does.
  if (err != 0 && temp != nullptr) ignoreOom(File_delete(ctx, temp));
  // The model is changed only when the new file is in place, so a failed save leaves the stored
  // comment positions alone.
  if (err == 0) commit(c);
  Url_destroy(temp);
  freeSheets(c);
  Ssml_AttachedObj_destroyList(c->definedNames.head);
  Ssml_Save_freeDefinedNames(c);
  for (Ssml_WorkbookView *v = c->viewsHead; v != nullptr;) {
    Ssml_WorkbookView *next = v->next;
    Pal_Mem_free(v);
    v = next;
  }
  Pal_Mem_free(c->pivotBuffer);
  Pal_Mem_free(c->mainPrefix);
  Pal_Mem_free(c->workbookPart);
  Pal_Mem_free(c->boxes);
  Pal_Mem_free(c->arrays);
  Pal_Mem_free(c->stringIndexes);
  Ssml_Utils_freeTempBuffer(&c->text);
  Pal_Mem_free(c);
  return err;
}
