// The reader's per-object records, their attachment and the edit hooks.
#include "libraries/ooxml/wordml/wordml_records.h"

#include <stdio.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/word/word_edit.h"
#include "libraries/word/word_edit_context.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

/* ---- the document record ---- */

int Wordml_Document_create(Wordml_Document **out) {
  // The record starts zero-filled, so it can be destroyed at any point while its members are still
  // being filled in.
  if (out == nullptr) return Error_MissingArgument;
  *out = (Wordml_Document *)Pal_Mem_calloc(1, sizeof **out);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

void Wordml_Document_destroy(Wordml_Document *record) {
  if (record == nullptr) return;
  // The theme goes before the settings because it holds a pointer to a Settings that it does not
  // own.
  Theme_destroy(record->theme);
  Settings_destroy(record->settings);
  Styles_destroy(record->styles);
  Numbering_destroy(record->numbering);
  Word_Edit_destroy(record->edit);
  Pal_Mem_free(record->package);
  Pal_Mem_free(record);
}

// Adapts the destructor to the private-data callback. Its address also serves as a type tag:
// readFrom takes a root group's data for a Wordml_Document only when this function is registered
// as its destructor.
void Wordml_Opaque_destroyDocument(void *data, Edr_Obj, uint32_t) { Wordml_Document_destroy((Wordml_Document *)data); }

/* ---- image bytes ---- */

int Wordml_ImageBytes_read(Kelda_Context *context, const Url *url, size_t limit, Wordml_ImageBytes **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (url == nullptr) return Error_MissingArgument;
  Wordml_ImageBytes *bytes = (Wordml_ImageBytes *)Pal_Mem_calloc(1, sizeof *bytes);
  if (bytes == nullptr) return Error_OutOfMemory;
  // The one reference belongs to the caller. copyImageBytes adds one for each run record that
  // shares the bytes.
  bytes->references = 1;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, context);
  void *mime = nullptr;
  // The MIME type is optional: when the file cannot tell it, mimeType stays null and reading goes
  // on. It is duplicated because the record outlives the file, and only failing to duplicate it is
  // an error.
  if (err == 0 && File_getInfo(file, File_Info_MimeType, &mime) == 0 && mime != nullptr &&
      (bytes->mimeType = ustrdup((const uint16_t *)mime)) == nullptr)
    err = Error_OutOfMemory;
  size_t capacity = 0;
  bool tooLong = false;
  // Each successful File_read in this loop is matched by one File_readDone, also on the ways out
  // at the end of the data, at the limit and on failed allocation.
  while (err == 0) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    err = File_read(file, 4096, &data, &length);
    if (err != 0) break;
    // A read of length 0 is the end of the file. An empty file thus succeeds with a record whose
    // data is null and whose length is 0.
    if (length == 0) {
      err = File_readDone(file, 0);
      break;
    }
    // Written as a subtraction so that the sum cannot overflow. bytes->length never exceeds limit,
    // because this test comes before every append, so the difference cannot wrap either.
    if (length > limit - bytes->length) {
      tooLong = true;
      File_readDone(file, 0);
      break;
    }
    // The buffer starts at 65536 bytes and doubles. With a limit of 100000, a block that no longer
    // fits finds 65536 above half the limit and grows straight to 100000. The loop ends because
    // the test above has already kept the needed size within the limit.
    if (bytes->length + length > capacity) {
      // Doubled, within the limit.
      size_t grown = capacity < 65536 ? 65536 : capacity;
      while (grown < bytes->length + length) grown = grown > limit / 2 ? limit : grown * 2;
      unsigned char *block = (unsigned char *)Pal_Mem_realloc(bytes->data, grown);
      if (block == nullptr) {
        File_readDone(file, 0);
        err = Error_OutOfMemory;
        break;
      }
      bytes->data = block;
      capacity = grown;
    }
    // The data is copied out before File_readDone tells the file how much of it was used.
    memcpy(bytes->data + bytes->length, data, length);
    bytes->length += length;
    err = File_readDone(file, length);
  }
  int closed = File_close(file);
  // An error from reading comes before one from closing; a failing close also fails a read that
  // went well.
  if (err == 0) err = closed;
  // An image over the limit is no error of its own: the bytes are dropped and, if closing went
  // well, 0 is returned with *out null. Callers must therefore test *out as well as the result.
  if (err != 0 || tooLong) {
    Wordml_ImageBytes_release(bytes);
    return err;
  }
  *out = bytes;
  return 0;
}

void Wordml_ImageBytes_release(Wordml_ImageBytes *bytes) {
  // Gives up one reference; the memory goes with the last one. Null is accepted, so holders need
  // not test whether they have any bytes.
  if (bytes == nullptr || --bytes->references > 0) return;
  Pal_Mem_free(bytes->data);
  Pal_Mem_free(bytes->mimeType);
  Pal_Mem_free(bytes);
}

/* ---- runs ---- */

int Wordml_Run_create(Wordml_Run **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_Run *r = (Wordml_Run *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // Zero-filling covers the pointers and flags, but the run properties have their own initial
  // state and need this call before anything is merged into them.
  RunPr_initialise(&r->rPr);
  *out = r;
  return 0;
}

int Wordml_Run_addRpr(Wordml_Run *record, const RunPr *runPr) {
  if (record == nullptr || runPr == nullptr) return Error_MissingArgument;
  // Merges into what the record already has instead of replacing it, so repeated calls add up.
  // Opaque_Edr_Run and Wordml_Run_copy both rely on this.
  return RunPr_applyTo(runPr, &record->rPr);
}

namespace {

void freeWrappers(Wordml_Wrapper *wrappers, int32_t count) {
  // Also runs on an array that copyWrappers filled only in part, where the trees not reached are
  // still null from calloc.
  for (int32_t i = 0; i < count; i++) XmlTree_destroy((XmlTree *)wrappers[i].tree);
  Pal_Mem_free(wrappers);
}

// A copy of count wrappers in *out (null for none).
int copyWrappers(const Wordml_Wrapper *wrappers, int32_t count, Wordml_Wrapper **out) {
  *out = nullptr;
  if (count <= 0 || wrappers == nullptr) return 0;
  Wordml_Wrapper *copy = (Wordml_Wrapper *)Pal_Mem_calloc((size_t)count, sizeof *copy);
  if (copy == nullptr) return Error_OutOfMemory;
  int err = 0;
  for (int32_t i = 0; i < count && err == 0; i++) {
    // The serial is carried over unchanged, while the markup tree is cloned so that each array
    // owns its own trees.
    copy[i].serial = wrappers[i].serial;
    err = XmlTree_clone((XmlTree *)wrappers[i].tree, (XmlTree **)&copy[i].tree);
  }
  if (err != 0) {
    freeWrappers(copy, count);
    return err;
  }
  *out = copy;
  return 0;
}

} // namespace

// Has the shape of a private-data destructor, but its object and flags are ignored, so other code
// can call it directly with null and 0. Its address marks an object's private data as a Wordml_Run
// for recordOf.
void Wordml_Run_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_Run *r = (Wordml_Run *)data;
  if (r == nullptr) return;
  freeWrappers(r->wrappers, r->wrapperCount);
  XmlTree_destroy((XmlTree *)r->rPrKept);
  XmlTree_destroy((XmlTree *)r->ffData);
  // Field-code runs are whole records owned by this one, so they are destroyed by recursion; null
  // slots return at once.
  for (Wordml_Run *code : r->fieldCode) Wordml_Run_destroy(code, nullptr, 0);
  RunPr_finalise(&r->rPr);
  XmlTree_destroy((XmlTree *)r->tree);
  Pal_Mem_free(r->deletionId);
  Pal_Mem_free(r->deletionAuthor);
  Pal_Mem_free(r->deletionDate);
  Pal_Mem_free(r->insertionId);
  Pal_Mem_free(r->insertionAuthor);
  Pal_Mem_free(r->insertionDate);
  Pal_Mem_free(r->rsidR);
  Pal_Mem_free(r->rsidRPr);
  Pal_Mem_free(r->rsidDel);
  Pal_Mem_free(r->package);
  Url_destroy(r->image);
  // Only this run's reference goes. The bytes stay while a copy of the run still holds them.
  Wordml_ImageBytes_release(r->imageBytes);
  // readRPr is a separate allocation: what it owns is finalised first, then the block itself is
  // freed.
  if (r->readRPr != nullptr) RunPr_finalise(r->readRPr);
  Pal_Mem_free(r->readRPr);
  Edr_StyleRule_destroy(r->readRule);
  Pal_Mem_free(r);
}

namespace {

// Whether document (write-locked by the copy under way) was read from the
// package named package.
bool readFrom(Edr *document, const uint16_t *package) {
  if (document == nullptr || package == nullptr) return false;
  // The internal accessors are used because the copy under way already holds the document's write
  // lock.
  Edr_Obj root = Edr_getRootGroup(document);
  Edr_PrivData_DestroyFn destroy = nullptr;
  if (root != nullptr) Edr_Internal_Obj_getPrivDataCallbacks(document, root, nullptr, nullptr, &destroy);
  // The destructor is compared before the data is cast: the root group's private data is an
  // untyped pointer and might be of another kind. A missing root leaves destroy null and ends here
  // too.
  if (destroy != Wordml_Opaque_destroyDocument) return false;
  void *data = nullptr;
  Edr_Internal_Obj_getPrivData(document, root, &data);
  const Wordml_Document *record = (const Wordml_Document *)data;
  // Two documents count as read from the same package when the package names are equal as strings;
  // a record without a name matches none.
  return record != nullptr && record->package != nullptr && ustrcmp(record->package, package) == 0;
}

// The bytes a copy of the picture's record for document carries: the
// source's own, else, once the picture leaves the package that read it,
// its image read from there now (while that package is surely the one the
// markup came from). An image that cannot be read or is too long is left
// to be read when the copy is saved; only running out of memory fails.
int copyImageBytes(const Wordml_Run *source, Edr *document, Wordml_ImageBytes **out) {
  *out = nullptr;
  // Bytes already in memory are shared by counting one more holder, not copied, however large the
  // picture is.
  if (source->imageBytes != nullptr) {
    source->imageBytes->references++;
    *out = source->imageBytes;
    return 0;
  }
  // Nothing to carry when the run has no picture or no known package, or when the target document
  // was read from the same package and can still reach the image by its URL.
  if (source->image == nullptr || source->package == nullptr || readFrom(document, source->package)) return 0;
  int err = Wordml_ImageBytes_read(Edr_getContext(document), source->image, Wordml_ImageBytes_MaxLength, out);
  // *out is still null when reading failed or the image was too long, so returning 0 here means a
  // copy without bytes, not a failed one.
  return err == Error_OutOfMemory ? err : 0;
}

} // namespace

int Wordml_Run_copy(void *data, void **newData, Edr *document, Edr_Obj) {
  Wordml_Run *source = (Wordml_Run *)data, *copy = nullptr;
  if (source == nullptr || newData == nullptr) return Error_MissingArgument;
  // The copy is built fully before *newData is written, so a failure leaves the caller's pointer
  // alone. Wordml_Run_destroy accepts the null copy left when creation itself failed.
  int err = Wordml_Run_create(&copy);
  if (err == 0) err = Wordml_Run_addRpr(copy, &source->rPr);
  if (err != 0) {
    Wordml_Run_destroy(copy, nullptr, 0);
    return err;
  }
  if (err == 0 && source->tree != nullptr) err = XmlTree_clone((XmlTree *)source->tree, (XmlTree **)&copy->tree);
  if (err != 0) {
    Wordml_Run_destroy(copy, nullptr, 0);
    return err;
  }
  // Plain values are taken over as they are, including the placement kept by Opaque_Edr_RunPlace;
  // the strings and trees below are duplicated so that neither record depends on the other.
  copy->flags = source->flags;
  copy->readPlaced = source->readPlaced;
  copy->readVertical = source->readVertical;
  copy->readHorizontal = source->readHorizontal;
  copy->readTop = source->readTop;
  copy->readLeft = source->readLeft;
  // From here each step runs only while err is 0, and a single check after the last one cleans up
  // for them all.
  if (err == 0) err = Opaque_Edr_copyString(source->deletionId, &copy->deletionId);
  if (err == 0) err = Opaque_Edr_copyString(source->deletionAuthor, &copy->deletionAuthor);
  if (err == 0) err = Opaque_Edr_copyString(source->deletionDate, &copy->deletionDate);
  if (err == 0) err = Opaque_Edr_copyString(source->insertionId, &copy->insertionId);
  if (err == 0) err = Opaque_Edr_copyString(source->insertionAuthor, &copy->insertionAuthor);
  if (err == 0) err = Opaque_Edr_copyString(source->insertionDate, &copy->insertionDate);
  if (err == 0) err = Opaque_Edr_copyString(source->rsidR, &copy->rsidR);
  if (err == 0) err = Opaque_Edr_copyString(source->rsidRPr, &copy->rsidRPr);
  if (err == 0) err = Opaque_Edr_copyString(source->rsidDel, &copy->rsidDel);
  if (err == 0 && source->package != nullptr && (copy->package = ustrdup(source->package)) == nullptr)
    err = Error_OutOfMemory;
  if (err == 0 && source->image != nullptr && (copy->image = Url_copy(source->image)) == nullptr)
    err = Error_OutOfMemory;
  // Needs the target document, since whether the bytes must travel depends on whether that
  // document comes from the same package.
  if (err == 0) err = copyImageBytes(source, document, &copy->imageBytes);
  if (err == 0) err = copyWrappers(source->wrappers, source->wrapperCount, &copy->wrappers);
  if (err == 0) err = XmlTree_clone((XmlTree *)source->rPrKept, (XmlTree **)&copy->rPrKept);
  if (err == 0) err = XmlTree_clone((XmlTree *)source->ffData, (XmlTree **)&copy->ffData);
  // Copies the field-code runs through this same function, so their properties, revision ids and
  // trees are duplicated as well. They hang on this record and not on a document object, hence the
  // null object.
  for (int i = 0; i < 2 && err == 0; i++)
    if (source->fieldCode[i] != nullptr) err = Wordml_Run_copy(source->fieldCode[i], (void **)&copy->fieldCode[i], document, nullptr);
  if (err == 0 && copy->wrappers != nullptr) copy->wrapperCount = source->wrapperCount;
  if (err != 0) {
    Wordml_Run_destroy(copy, nullptr, 0);
    return err;
  }
  *newData = copy;
  return 0;
}

char *Wordml_Run_dump(void *data) {
  Wordml_Run *r = (Wordml_Run *)data;
  char *text = (char *)Pal_Mem_malloc(81);
  if (text == nullptr || r == nullptr) return text;
  // The size printed is the one kept in half-points, so a 12-point run shows 24hps. snprintf cuts
  // the text to the 81 bytes allocated, terminator included.
  snprintf(text, 81, "RunPr: sz = %dhps +++", (int)r->rPr.size);
  return text;
}

/* ---- paragraphs ---- */

int Wordml_Paragraph_create(Edr *document, Wordml_Paragraph **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_Paragraph *p = (Wordml_Paragraph *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  // Paragraph properties are tied to a document when initialised, which is why this creator takes
  // one while those for runs, tables, rows and cells do not.
  ParagraphPr_initialise(document, &p->pPr);
  // These are the properties of the paragraph mark, kept apart from those of the paragraph and of
  // its runs.
  RunPr_initialise(&p->markRPr);
  *out = p;
  return 0;
}

int Wordml_Paragraph_addPpr(Wordml_Paragraph *record, const ParagraphPr *pPr) {
  if (record == nullptr || pPr == nullptr) return Error_MissingArgument;
  int err = ParagraphPr_applyTo(pPr, &record->pPr);
  // Merging leaves the table-style conditions out; the record keeps those
  // read, for saving.
  if (err == 0 && (pPr->mask & ParagraphPr_CnfStyle)) {
    // Value and mask bit go together: the mask says which members count as given, so the value
    // alone would be taken for absent.
    record->pPr.cnfStyle = pPr->cnfStyle;
    record->pPr.mask |= ParagraphPr_CnfStyle;
  }
  return err;
}

int Wordml_Paragraph_addRpr(Wordml_Paragraph *record, const RunPr *runPr) {
  if (record == nullptr || runPr == nullptr) return Error_MissingArgument;
  return RunPr_applyTo(runPr, &record->markRPr);
}

void Wordml_Paragraph_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_Paragraph *p = (Wordml_Paragraph *)data;
  // Unlike tables, rows and cells, a paragraph record has no reference count, so this always frees
  // it.
  if (p == nullptr) return;
  ParagraphPr_finalise(&p->pPr);
  RunPr_finalise(&p->markRPr);
  Pal_Mem_free(p->markDeletionId);
  Pal_Mem_free(p->markDeletionAuthor);
  Pal_Mem_free(p->markDeletionDate);
  Pal_Mem_free(p->markInsertionId);
  Pal_Mem_free(p->markInsertionAuthor);
  Pal_Mem_free(p->markInsertionDate);
  // A separately allocated set of properties: finalised for what it owns, then freed as a block.
  if (p->readPPr != nullptr) ParagraphPr_finalise(p->readPPr);
  Pal_Mem_free(p->readPPr);
  Edr_StyleRule_destroy(p->readRule);
  XmlTree_destroy((XmlTree *)p->pPrKept);
  XmlTree_destroy((XmlTree *)p->markRPrKept);
  Pal_Mem_free(p);
}

int Wordml_Paragraph_copy(void *data, void **newData, Edr *, Edr_Obj) {
  Wordml_Paragraph *source = (Wordml_Paragraph *)data, *copy = nullptr;
  if (source == nullptr || newData == nullptr) return Error_MissingArgument;
  int err = Wordml_Paragraph_create(source->pPr.owner, &copy);
  // Goes through the same merge as reading does, which also brings the table-style conditions
  // across that a plain ParagraphPr_applyTo would drop.
  if (err == 0) err = Wordml_Paragraph_addPpr(copy, &source->pPr);
  if (err == 0) err = Wordml_Paragraph_addRpr(copy, &source->markRPr);
  if (err != 0) {
    Wordml_Paragraph_destroy(copy, nullptr, 0);
    return err;
  }
  // The flags and the strings of a tracked mark are separate members, so both have to be copied
  // for the copy to show the same deletion or insertion.
  copy->continuation = source->continuation;
  copy->markDeleted = source->markDeleted;
  if (err == 0) err = Opaque_Edr_copyString(source->markDeletionId, &copy->markDeletionId);
  if (err == 0) err = Opaque_Edr_copyString(source->markDeletionAuthor, &copy->markDeletionAuthor);
  if (err == 0) err = Opaque_Edr_copyString(source->markDeletionDate, &copy->markDeletionDate);
  copy->markInserted = source->markInserted;
  if (err == 0) err = Opaque_Edr_copyString(source->markInsertionId, &copy->markInsertionId);
  if (err == 0) err = Opaque_Edr_copyString(source->markInsertionAuthor, &copy->markInsertionAuthor);
  if (err == 0) err = Opaque_Edr_copyString(source->markInsertionDate, &copy->markInsertionDate);
  if (err == 0) err = XmlTree_clone((XmlTree *)source->pPrKept, (XmlTree **)&copy->pPrKept);
  if (err == 0) err = XmlTree_clone((XmlTree *)source->markRPrKept, (XmlTree **)&copy->markRPrKept);
  // One check serves the whole chain above: after a failure the remaining steps are skipped, and
  // the partly filled copy can be destroyed because the members not reached are null.
  if (err != 0) {
    Wordml_Paragraph_destroy(copy, nullptr, 0);
    return err;
  }
  *newData = copy;
  return 0;
}

char *Wordml_Paragraph_dump(void *data) {
  Wordml_Paragraph *p = (Wordml_Paragraph *)data;
  char *text = (char *)Pal_Mem_malloc(81);
  if (text == nullptr || p == nullptr) return text;
  snprintf(text, 81, "ParagraphPr: fontAscii=%s +++", p->markRPr.fontAscii != nullptr ? p->markRPr.fontAscii : "(null)");
  return text;
}

/* ---- tables, rows and cells ---- */

int Wordml_Table_create(Wordml_Table **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_Table *t = (Wordml_Table *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  TablePr_initialise(&t->tblPr);
  TableGrid_initialise(&t->grid);
  // The first reference belongs to whoever called this. attached hands it to the document object;
  // attachShared hands it to the share and counts another for the object.
  t->refs = 1;
  *out = t;
  return 0;
}

int Wordml_Table_addTblPr(Wordml_Table *record, const TablePr *tblPr) {
  if (record == nullptr || tblPr == nullptr) return Error_MissingArgument;
  // Adds to the properties already there, so a table can receive its properties over several
  // calls.
  return TablePr_applyTo(tblPr, &record->tblPr);
}

int Wordml_Table_addTblGrid(Wordml_Table *record, const TableGrid *grid) {
  if (record == nullptr || grid == nullptr) return Error_MissingArgument;
  return TableGrid_applyTo(grid, &record->grid);
}

void Wordml_Table_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_Table *t = (Wordml_Table *)data;
  // Drops one holder and frees only with the last. A table in a share and on two row groups has
  // refs 3, so three calls are needed before the memory goes.
  if (t == nullptr || --t->refs > 0) return;
  TablePr_finalise(&t->tblPr);
  TableGrid_finalise(&t->grid);
  Pal_Mem_free(t);
}

int Wordml_Table_copy(void *data, void **newData, Edr *, Edr_Obj) {
  Wordml_Table *source = (Wordml_Table *)data, *copy = nullptr;
  if (source == nullptr || newData == nullptr) return Error_MissingArgument;
  // The copy is a new record with refs 1, however many holders the source has. attachedOwn uses
  // this to give an object a private record before it is changed.
  int err = Wordml_Table_create(&copy);
  if (err == 0) err = Wordml_Table_addTblPr(copy, &source->tblPr);
  if (err == 0) err = Wordml_Table_addTblGrid(copy, &source->grid);
  if (err != 0) {
    Wordml_Table_destroy(copy, nullptr, 0);
    return err;
  }
  *newData = copy;
  return 0;
}

int Wordml_TableRow_create(Wordml_TableRow **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_TableRow *r = (Wordml_TableRow *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  TableRowPr_initialise(&r->trPr);
  // A row carries table properties of its own, the exceptions to those of its table, beside the
  // row properties.
  TablePr_initialise(&r->tblPrEx);
  r->refs = 1;
  *out = r;
  return 0;
}

int Wordml_TableRow_addTrPr(Wordml_TableRow *record, const TableRowPr *trPr) {
  if (record == nullptr || trPr == nullptr) return Error_MissingArgument;
  return TableRowPr_applyTo(trPr, &record->trPr);
}

int Wordml_TableRow_addTblPrEx(Wordml_TableRow *record, const TablePr *tblPrEx) {
  if (record == nullptr || tblPrEx == nullptr) return Error_MissingArgument;
  // The exceptions are kept apart from trPr and merged by the same rules as the properties of a
  // table.
  return TablePr_applyTo(tblPrEx, &record->tblPrEx);
}

void Wordml_TableRow_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_TableRow *r = (Wordml_TableRow *)data;
  // Counted like tables: the properties and revision ids must stay while another row or the share
  // still points here.
  if (r == nullptr || --r->refs > 0) return;
  TableRowPr_finalise(&r->trPr);
  TablePr_finalise(&r->tblPrEx);
  for (char *id : r->rsids) Pal_Mem_free(id);
  Pal_Mem_free(r);
}

int Wordml_TableRow_copy(void *data, void **newData, Edr *, Edr_Obj) {
  Wordml_TableRow *source = (Wordml_TableRow *)data, *copy = nullptr;
  if (source == nullptr || newData == nullptr) return Error_MissingArgument;
  int err = Wordml_TableRow_create(&copy);
  if (err == 0) err = Wordml_TableRow_addTrPr(copy, &source->trPr);
  if (err == 0) err = Wordml_TableRow_addTblPrEx(copy, &source->tblPrEx);
  // The four revision ids are strings owned by the record and are duplicated one by one; the loop
  // stops at the first failure, leaving null slots that destroying accepts.
  for (int i = 0; i < 4 && err == 0; i++) err = Opaque_Edr_copyString(source->rsids[i], &copy->rsids[i]);
  if (err != 0) {
    Wordml_TableRow_destroy(copy, nullptr, 0);
    return err;
  }
  *newData = copy;
  return 0;
}

int Wordml_TableCell_create(Wordml_TableCell **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_TableCell *c = (Wordml_TableCell *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  TableCellPr_initialise(&c->tcPr);
  // The reference of the maker, as for tables and rows.
  c->refs = 1;
  *out = c;
  return 0;
}

int Wordml_TableCell_addTcPr(Wordml_TableCell *record, const TableCellPr *tcPr) {
  if (record == nullptr || tcPr == nullptr) return Error_MissingArgument;
  return TableCellPr_applyTo(tcPr, &record->tcPr);
}

void Wordml_TableCell_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_TableCell *c = (Wordml_TableCell *)data;
  // Other cells may hold the same record, so only the last holder frees it.
  if (c == nullptr || --c->refs > 0) return;
  TableCellPr_finalise(&c->tcPr);
  Pal_Mem_free(c);
}

int Wordml_TableCell_copy(void *data, void **newData, Edr *, Edr_Obj) {
  Wordml_TableCell *source = (Wordml_TableCell *)data, *copy = nullptr;
  if (source == nullptr || newData == nullptr) return Error_MissingArgument;
  int err = Wordml_TableCell_create(&copy);
  // Merging into a freshly initialised record reproduces the properties of the source. refs is
  // deliberately not among the things copied.
  if (err == 0) err = Wordml_TableCell_addTcPr(copy, &source->tcPr);
  if (err != 0) {
    Wordml_TableCell_destroy(copy, nullptr, 0);
    return err;
  }
  *newData = copy;
  return 0;
}

/* ---- sections and headers ---- */

int Wordml_Section_create(Wordml_Section **out) {
  if (out == nullptr) return Error_MissingArgument;
  Wordml_Section *s = (Wordml_Section *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  SectionPr_initialise(&s->sectPr);
  *out = s;
  return 0;
}

int Wordml_Section_addSectPr(Wordml_Section *record, const SectionPr *sectPr) {
  if (record == nullptr || sectPr == nullptr) return Error_MissingArgument;
  return SectionPr_applyTo(sectPr, &record->sectPr);
}

void Wordml_Section_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_Section *s = (Wordml_Section *)data;
  // Section records are not shared and have no count; the one object that holds the record owns it
  // outright.
  if (s == nullptr) return;
  SectionPr_finalise(&s->sectPr);
  Pal_Mem_free(s);
}

int Wordml_Header_create(Wordml_Header **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = (Wordml_Header *)Pal_Mem_calloc(1, sizeof **out);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

int Wordml_Header_addPartName(Wordml_Header *record, const uint16_t *name) {
  if (record == nullptr || name == nullptr) return Error_MissingArgument;
  size_t n = 0;
  while (name[n] != 0) n++;
  // Room for the text and its terminator in 16-bit units: a name of 5 units takes 12 bytes.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof *copy);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, name, (n + 1) * sizeof *copy);
  // The old name goes only after the new copy exists, so running out of memory leaves the record
  // as it was, and a name pointing into the record itself is still readable while it is copied.
  Pal_Mem_free(record->partName);
  record->partName = copy;
  return 0;
}

void Wordml_Header_destroy(void *data, Edr_Obj, uint32_t) {
  Wordml_Header *h = (Wordml_Header *)data;
  if (h == nullptr) return;
  Pal_Mem_free(h->partName);
  Pal_Mem_free(h);
}

/* ---- attachment ---- */

namespace {

// The object's record when its destructor is destroyFn, else null.
void *recordOf(Edr *document, Edr_Obj object, Edr_PrivData_DestroyFn destroyFn) {
  Edr_PrivData_DestroyFn destroy = nullptr;
  Edr_Obj_getPrivDataCallbacks(document, object, nullptr, nullptr, &destroy);
  // Private data carries no type, so its destructor identifies it. Every cast of the result to a
  // record type depends on this test, and each kind of record must keep a destructor of its own.
  if (destroy != destroyFn) return nullptr;
  void *data = nullptr;
  Edr_Obj_getPrivData(document, object, &data);
  return data;
}

template <typename T, typename Create>
int attached(Edr *document, Edr_Obj object, Edr_PrivData_DestroyFn destroy, Edr_PrivData_CopyFn copy,
             Edr_PrivData_DumpFn dump, Create create, T **out) {
  *out = (T *)recordOf(document, object, destroy);
  // An object that already has a record of this kind keeps it, so several calls for one object all
  // fill the same record. Only a missing one is made.
  if (*out != nullptr) return 0;
  int err = create(out);
  if (err != 0) return err;
  // From here the object owns the record and frees it through destroy. If attaching fails nobody
  // owns it yet, so it is destroyed here and *out goes back to null.
  err = Edr_Obj_setPrivData(document, object, *out, copy, dump, destroy);
  if (err != 0) {
    destroy(*out, object, 0);
    *out = nullptr;
  }
  return err;
}

} // namespace

int Opaque_Edr_Run(Edr *document, Edr_Obj run, const RunPr *runPr, void *tree, uint32_t mark) {
  if (document == nullptr || run == nullptr) return Error_MissingArgument;
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) return err;
  // Properties from repeated calls add up. With runPr and tree both null and mark 0 the call only
  // makes sure that the run has a record, which is how Opaque_Edr_update uses it.
  if (runPr != nullptr) err = Wordml_Run_addRpr(r, runPr);
  if (tree != nullptr) {
    // The run keeps the markup of its last drawing.
    XmlTree_destroy((XmlTree *)r->tree);
    // The tree is taken over, not cloned; from now on it is freed with the record.
    r->tree = tree;
  }
  // Only the lowest bit of mark is looked at. It can turn the flag on but never off, so a later
  // call with 0 keeps it.
  if (mark & 1) r->flags |= 1;
  return err;
}

int Opaque_Edr_RunPlace(Edr *document, Edr_Obj run, int vertical, int horizontal, int32_t top, int32_t left) {
  if (document == nullptr || run == nullptr) return Error_MissingArgument;
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) return err;
  // Tells a recorded placement from none: the record is zero-filled, and zero is also a possible
  // offset.
  r->readPlaced = 1;
  r->readVertical = vertical;
  r->readHorizontal = horizontal;
  r->readTop = top;
  r->readLeft = left;
  return 0;
}

int Opaque_Edr_RunPackage(Edr *document, Edr_Obj run, const uint16_t *package, const Url *image) {
  if (document == nullptr || run == nullptr || package == nullptr) return Error_MissingArgument;
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) return err;
  // Both copies are made before the record is touched, so running out of memory leaves the earlier
  // package and image in place together.
  uint16_t *copy = ustrdup(package);
  Url *imageCopy = image != nullptr ? Url_copy(image) : nullptr;
  if (copy == nullptr || (image != nullptr && imageCopy == nullptr)) {
    Pal_Mem_free(copy);
    Url_destroy(imageCopy);
    return Error_OutOfMemory;
  }
  Pal_Mem_free(r->package);
  Url_destroy(r->image);
  // Bytes loaded for the previous image do not belong to the new one. With none held,
  // copyImageBytes reads them anew when they are needed.
  Wordml_ImageBytes_release(r->imageBytes);
  r->package = copy;
  r->image = imageCopy;
  r->imageBytes = nullptr;
  return 0;
}

int Wordml_packageName(Opc *package, uint16_t **out) {
  // Cleared before the arguments are checked, so that *out is null after every failure.
  if (out != nullptr) *out = nullptr;
  if (package == nullptr || out == nullptr) return Error_MissingArgument;
  Url *uri = nullptr;
  int err = Opc_getPackUri(package, &uri);
  if (err == 0) {
    *out = Url_toString(uri, Url_All);
    if (*out == nullptr) err = Error_OutOfMemory;
  }
  // The name is a string of its own, so the URL it was built from is no longer needed.
  Url_destroy(uri);
  return err;
}

// Copies a revision's id, author and date into copies[0..2]; on failure
// nothing is kept.
static int copyRevision(const char *id, const char *author, const char *date, char *copies[3]) {
  const char *sources[3] = {id, author, date};
  int err = 0;
  // Stops at the first failure, so the entries of copies must come in as null: the clean-up below
  // frees all three, including those never reached.
  for (int i = 0; i < 3 && err == 0; i++) err = Opaque_Edr_copyString(sources[i], &copies[i]);
  if (err != 0) {
    for (int i = 0; i < 3; i++) {
      Pal_Mem_free(copies[i]);
      copies[i] = nullptr;
    }
  }
  return err;
}

namespace {

// Replaces the revision kept in fields[0..2] by copies of id, author and
// date; on failure the fields stay as they were.
int keepRevision(const char *id, const char *author, const char *date, char **fields[3]) {
  // Works in two steps: first all copies, which may fail, then the exchange, which cannot. The
  // record thus never mixes the id of one revision with the author or date of another.
  char *copies[3] = {nullptr, nullptr, nullptr};
  int err = copyRevision(id, author, date, copies);
  if (err != 0) return err;
  for (int i = 0; i < 3; i++) {
    Pal_Mem_free(*fields[i]);
    *fields[i] = copies[i];
  }
  return 0;
}

// The run's record (made when absent) with a tracked deletion (flag
// Wordml_Run_Deleted) or insertion (Wordml_Run_Inserted) kept on it.
int markRun(Edr *document, Edr_Obj run, uint32_t flag, const char *id, const char *author, const char *date) {
  if (document == nullptr || run == nullptr) return Error_MissingArgument;
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) return err;
  bool deletion = flag == Wordml_Run_Deleted;
  // Deletion and insertion have separate strings, so a run that was inserted and later deleted
  // keeps both revisions.
  char **fields[3] = {deletion ? &r->deletionId : &r->insertionId, deletion ? &r->deletionAuthor : &r->insertionAuthor,
                      deletion ? &r->deletionDate : &r->insertionDate};
  err = keepRevision(id, author, date, fields);
  // The flag follows the strings, so a run is not marked for a revision whose details could not be
  // kept.
  if (err == 0) r->flags |= flag;
  return err;
}

// The same for the paragraph's mark: deletion 1 for a deletion, 0 for an
// insertion.
int markParagraphMark(Edr *document, Edr_Obj paragraph, int deletion, const char *id, const char *author,
                      const char *date) {
  if (document == nullptr || paragraph == nullptr) return Error_MissingArgument;
  Wordml_Paragraph *p = nullptr;
  int err = attached<Wordml_Paragraph>(
      document, paragraph, Wordml_Paragraph_destroy, Wordml_Paragraph_copy, Wordml_Paragraph_dump,
      [document](Wordml_Paragraph **o) { return Wordml_Paragraph_create(document, o); }, &p);
  if (err != 0) return err;
  // The same choice as for runs, but the state sits in two separate members, markDeleted and
  // markInserted, in place of bits in a flags word.
  char **fields[3] = {deletion ? &p->markDeletionId : &p->markInsertionId,
                      deletion ? &p->markDeletionAuthor : &p->markInsertionAuthor,
                      deletion ? &p->markDeletionDate : &p->markInsertionDate};
  err = keepRevision(id, author, date, fields);
  if (err == 0) *(deletion ? &p->markDeleted : &p->markInserted) = 1;
  return err;
}

} // namespace

int Opaque_Edr_RunDeleted(Edr *document, Edr_Obj run, const char *id, const char *author, const char *date) {
  return markRun(document, run, Wordml_Run_Deleted, id, author, date);
}

int Opaque_Edr_RunWrappers(Edr *document, Edr_Obj run, const Wordml_Wrapper *wrappers, int32_t count) {
  if (document == nullptr || run == nullptr || (wrappers == nullptr && count > 0)) return Error_MissingArgument;
  // The range is checked before any record is made, so a bad count leaves the run without a new,
  // empty record.
  if (count < 0 || count > Wordml_Run_MaxWrappers) return Error_BadArgument;
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  Wordml_Wrapper *copy = nullptr;
  // The caller keeps its own array. The copy is finished before the old wrappers are freed, so a
  // failure leaves those in place.
  if (err == 0) err = copyWrappers(wrappers, count, &copy);
  if (err != 0) return err;
  freeWrappers(r->wrappers, r->wrapperCount);
  r->wrappers = copy;
  // A count of 0 yields a null copy and so clears the wrappers of the run. Setting the count from
  // the copy keeps array and count in step.
  r->wrapperCount = copy != nullptr ? count : 0;
  return 0;
}

int Opaque_Edr_RunKept(Edr *document, Edr_Obj run, void *rPrKept) {
  if (document == nullptr || run == nullptr) {
    // This function owns rPrKept from the moment it is called, on failure as well, so the caller
    // must not free it or use it again.
    XmlTree_destroy((XmlTree *)rPrKept);
    return Error_MissingArgument;
  }
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) {
    XmlTree_destroy((XmlTree *)rPrKept);
    return err;
  }
  // Null means that there is nothing new to keep; it does not remove a tree stored earlier.
  if (rPrKept != nullptr) {
    XmlTree_destroy((XmlTree *)r->rPrKept);
    r->rPrKept = rPrKept;
  }
  return 0;
}

int Opaque_Edr_RunFormField(Edr *document, Edr_Obj run, void *ffData) {
  if (document == nullptr || run == nullptr) {
    // Follows the ownership rule of Opaque_Edr_RunKept: the tree is either stored in the record or
    // destroyed before returning.
    XmlTree_destroy((XmlTree *)ffData);
    return Error_MissingArgument;
  }
  Wordml_Run *r = nullptr;
  int err = attached<Wordml_Run>(document, run, Wordml_Run_destroy, Wordml_Run_copy, Wordml_Run_dump,
                                 [](Wordml_Run **o) { return Wordml_Run_create(o); }, &r);
  if (err != 0) {
    XmlTree_destroy((XmlTree *)ffData);
    return err;
  }
  // A new tree replaces the earlier one, which is destroyed first; null leaves the earlier one in
  // place.
  if (ffData != nullptr) {
    XmlTree_destroy((XmlTree *)r->ffData);
    r->ffData = ffData;
  }
  return 0;
}

int Opaque_Edr_ParagraphKept(Edr *document, Edr_Obj paragraph, void *pPrKept, void *markRPrKept) {
  Wordml_Paragraph *p = nullptr;
  int err = document == nullptr || paragraph == nullptr ? (int)Error_MissingArgument : 0;
  if (err == 0)
    err = attached<Wordml_Paragraph>(
        document, paragraph, Wordml_Paragraph_destroy, Wordml_Paragraph_copy, Wordml_Paragraph_dump,
        [document](Wordml_Paragraph **o) { return Wordml_Paragraph_create(document, o); }, &p);
  // One exit for bad arguments and for a failed attachment: both trees were handed over with the
  // call, so both are destroyed here.
  if (err != 0) {
    XmlTree_destroy((XmlTree *)pPrKept);
    XmlTree_destroy((XmlTree *)markRPrKept);
    return err;
  }
  // The two trees are independent. Either may be null, which keeps the one already stored.
  if (pPrKept != nullptr) {
    XmlTree_destroy((XmlTree *)p->pPrKept);
    p->pPrKept = pPrKept;
  }
  if (markRPrKept != nullptr) {
    XmlTree_destroy((XmlTree *)p->markRPrKept);
    p->markRPrKept = markRPrKept;
  }
  return 0;
}

int Opaque_Edr_RunInserted(Edr *document, Edr_Obj run, const char *id, const char *author, const char *date) {
  return markRun(document, run, Wordml_Run_Inserted, id, author, date);
}

int Opaque_Edr_ParagraphMarkDeleted(Edr *document, Edr_Obj paragraph, const char *id, const char *author,
                                    const char *date) {
  return markParagraphMark(document, paragraph, 1, id, author, date);
}

int Opaque_Edr_ParagraphMarkInserted(Edr *document, Edr_Obj paragraph, const char *id, const char *author,
                                     const char *date) {
  return markParagraphMark(document, paragraph, 0, id, author, date);
}

int Opaque_Edr_Paragraph(Edr *document, Edr_Obj paragraph, const ParagraphPr *pPr, const RunPr *markRPr,
                         int32_t value) {
  if (document == nullptr || paragraph == nullptr) return Error_MissingArgument;
  Wordml_Paragraph *p = nullptr;
  int err = attached<Wordml_Paragraph>(
      document, paragraph, Wordml_Paragraph_destroy, Wordml_Paragraph_copy, Wordml_Paragraph_dump,
      [document](Wordml_Paragraph **o) { return Wordml_Paragraph_create(document, o); }, &p);
  if (err != 0) return err;
  if (pPr != nullptr) {
    // Starts over before merging, so the given properties replace those of the record and members
    // missing from pPr do not survive from an earlier call. Runs, tables, rows and cells merge
    // instead.
    ParagraphPr_finalise(&p->pPr);
    ParagraphPr_initialise(document, &p->pPr);
    err = Wordml_Paragraph_addPpr(p, pPr);
  }
  if (err == 0 && markRPr != nullptr) {
    // The mark's properties are replaced in the same way, and left alone when markRPr is null.
    RunPr_finalise(&p->markRPr);
    RunPr_initialise(&p->markRPr);
    err = RunPr_applyTo(markRPr, &p->markRPr);
  }
  p->continuation = value;
  return err;
}

namespace {

// The object's record of a kind that may be shared (refs holders), made
// when absent and copied when shared, so that a change stays the object's.
template <typename T, typename Create>
int attachedOwn(Edr *document, Edr_Obj object, Edr_PrivData_DestroyFn destroy, Edr_PrivData_CopyFn copy,
                Create create, T **out) {
  *out = (T *)recordOf(document, object, destroy);
  // With no record, or with this object as the only holder, a change cannot reach anything else,
  // so the plain path serves. A record just attached through a share has refs 2, one for the share
  // and one for the object, and takes the copying path below.
  if (*out == nullptr || (*out)->refs <= 1)
    return attached<T>(document, object, destroy, copy, nullptr, create, out);
  void *own = nullptr;
  int err = copy(*out, &own, document, object);
  *out = nullptr;
  if (err != 0) return err;
  err = Edr_Obj_setPrivData(document, object, own, copy, nullptr, destroy);
  if (err != 0) {
    // The copy has a single reference and was not attached, so this frees it.
    destroy(own, object, 0);
    return err;
  }
  *out = (T *)own;
  return 0;
}

bool sameString(const char *a, const char *b) {
  return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

bool sameTablePr(const TablePr *a, const TablePr *b) {
  // Shallow copies with the style pointer blanked: comparing bytes would otherwise compare the
  // addresses of two equal strings. They own nothing and need no finalising. Bytes between members
  // may also be compared, and a false difference there costs only a missed chance to share.
  TablePr x = *a, y = *b;
  x.style = y.style = nullptr;
  return memcmp(&x, &y, sizeof x) == 0 && sameString(a->style, b->style);
}

bool sameRow(const Wordml_TableRow *a, const Wordml_TableRow *b) {
  // Row properties are compared byte for byte; the exceptions need sameTablePr because of their
  // style string.
  if (memcmp(&a->trPr, &b->trPr, sizeof a->trPr) != 0 || !sameTablePr(&a->tblPrEx, &b->tblPrEx)) return false;
  for (int i = 0; i < 4; i++)
    if (!sameString(a->rsids[i], b->rsids[i])) return false;
  return true;
}

bool sameTable(const Wordml_Table *a, const Wordml_Table *b) {
  // The counts are compared before the widths, so memcmp stays within both arrays. With no columns
  // it is skipped, as widths may then be null.
  return sameTablePr(&a->tblPr, &b->tblPr) && a->grid.count == b->grid.count &&
         (a->grid.count == 0 || memcmp(a->grid.widths, b->grid.widths, (size_t)a->grid.count * sizeof(int32_t)) == 0);
}

bool sameCell(const Wordml_TableCell *a, const Wordml_TableCell *b) {
  return memcmp(&a->tcPr, &b->tcPr, sizeof a->tcPr) == 0;
}

// Gives object the record made (one reference, its maker's), or share's
// equal one in its place; the made record joins share at its front, the
// maker's reference then share's, when none was equal.
template <typename T, typename Same>
int attachShared(Edr *document, Edr_Obj object, T *made, T **slots, Edr_PrivData_DestroyFn destroy,
                 Edr_PrivData_CopyFn copy, Same same) {
  // The slots are searched from the most recently used one, and the first equal record is taken.
  int found = -1;
  for (int i = 0; i < Wordml_RecordShare_Slots && found < 0; i++)
    if (slots[i] != nullptr && same(slots[i], made)) found = i;
  T *record = made;
  if (found >= 0) {
    // made has one reference, so this frees it, and the equal record in the share takes its place.
    destroy(made, object, 0);
    record = slots[found];
  }
  record->refs++; // the object's
  int err = Edr_Obj_setPrivData(document, object, record, copy, nullptr, destroy);
  if (err != 0) {
    // Takes back the reference meant for the object. A record from the share is then as before,
    // while a new one is down to its maker's reference, which the next line gives up.
    record->refs--;
    if (found < 0) destroy(record, object, 0);
    return err;
  }
  if (found < 0) {
    // No equal record: the last slot, used longest ago, makes room. Only the share's reference to
    // it goes, so objects that hold that record keep it.
    found = Wordml_RecordShare_Slots - 1;
    if (slots[found] != nullptr) destroy(slots[found], nullptr, 0);
  }
  // Moves the record to the front. Found in slot 2, the records in slots 0 and 1 move to 1 and 2
  // and it goes to 0; a new record shifts all the others by one.
  for (int i = found; i > 0; i--) slots[i] = slots[i - 1];
  slots[0] = record;
  return 0;
}

} // namespace

void Wordml_RecordShare_finalise(Wordml_RecordShare *share) {
  if (share == nullptr) return;
  for (int i = 0; i < Wordml_RecordShare_Slots; i++) {
    // Gives up the references of the share only. Records still attached to objects live on, and
    // one left with a single holder can from then on be changed in place.
    Wordml_Table_destroy(share->tables[i], nullptr, 0);
    // Cleared slots let the share be used or finalised again without giving up a reference twice.
    share->tables[i] = nullptr;
    Wordml_TableRow_destroy(share->rows[i], nullptr, 0);
    Wordml_TableCell_destroy(share->cells[i], nullptr, 0);
    share->rows[i] = nullptr;
    share->cells[i] = nullptr;
  }
}

int Opaque_Edr_Table(Edr *document, Edr_Obj rowGroup, const TablePr *tblPr, const TableGrid *grid) {
  if (document == nullptr) return Error_MissingArgument;
  if (rowGroup == nullptr) return Error_BadArgument;
  Wordml_Table *t = nullptr;
  // The row group gets a record of its own before anything is merged, so other tables sharing the
  // old one do not change. With tblPr and grid null that is all the call does, as
  // Opaque_Edr_writableTable needs.
  int err = attachedOwn<Wordml_Table>(document, rowGroup, Wordml_Table_destroy, Wordml_Table_copy,
                                      [](Wordml_Table **o) { return Wordml_Table_create(o); }, &t);
  if (err == 0 && tblPr != nullptr) err = Wordml_Table_addTblPr(t, tblPr);
  if (err == 0 && grid != nullptr) err = Wordml_Table_addTblGrid(t, grid);
  return err;
}

int Opaque_Edr_TableRow(Edr *document, Edr_Obj row, const TableRowPr *trPr, const TablePr *exceptions) {
  if (document == nullptr) return Error_MissingArgument;
  if (row == nullptr) return Error_BadArgument;
  Wordml_TableRow *r = nullptr;
  // Separates the row from any it shares its record with, keeping the revision ids through
  // Wordml_TableRow_copy.
  int err = attachedOwn<Wordml_TableRow>(document, row, Wordml_TableRow_destroy, Wordml_TableRow_copy,
                                         [](Wordml_TableRow **o) { return Wordml_TableRow_create(o); }, &r);
  if (err == 0 && trPr != nullptr) err = Wordml_TableRow_addTrPr(r, trPr);
  if (err == 0 && exceptions != nullptr) err = Wordml_TableRow_addTblPrEx(r, exceptions);
  return err;
}

int Opaque_Edr_TableCell(Edr *document, Edr_Obj cell, const TableCellPr *tcPr) {
  if (document == nullptr) return Error_MissingArgument;
  if (cell == nullptr) return Error_BadArgument;
  Wordml_TableCell *c = nullptr;
  // Cells of one look can share a record, so the cell is given its own before tcPr is merged in.
  int err = attachedOwn<Wordml_TableCell>(document, cell, Wordml_TableCell_destroy, Wordml_TableCell_copy,
                                          [](Wordml_TableCell **o) { return Wordml_TableCell_create(o); }, &c);
  if (err == 0 && tcPr != nullptr) err = Wordml_TableCell_addTcPr(c, tcPr);
  return err;
}

int Opaque_Edr_TableShared(Edr *document, Edr_Obj rowGroup, const TablePr *tblPr, const TableGrid *grid,
                           Wordml_RecordShare *share) {
  if (share == nullptr) return Opaque_Edr_Table(document, rowGroup, tblPr, grid);
  if (document == nullptr) return Error_MissingArgument;
  if (rowGroup == nullptr) return Error_BadArgument;
  // A row group that already has a record takes the unshared way, since the new properties must be
  // merged into that record and not replace it.
  if (recordOf(document, rowGroup, Wordml_Table_destroy) != nullptr)
    return Opaque_Edr_Table(document, rowGroup, tblPr, grid);
  Wordml_Table *made = nullptr;
  int err = Wordml_Table_create(&made);
  if (err == 0 && tblPr != nullptr) err = Wordml_Table_addTblPr(made, tblPr);
  if (err == 0 && grid != nullptr) err = Wordml_Table_addTblGrid(made, grid);
  if (err != 0) {
    Wordml_Table_destroy(made, rowGroup, 0);
    return err;
  }
  // Hands over made: attachShared attaches it, swaps it for an equal one or destroys it on
  // failure, so it must not be used afterwards.
  return attachShared(document, rowGroup, made, share->tables, Wordml_Table_destroy, Wordml_Table_copy, sameTable);
}

int Opaque_Edr_TableRowShared(Edr *document, Edr_Obj row, const TableRowPr *trPr, const TablePr *exceptions,
                              Wordml_RecordShare *share) {
  if (share == nullptr) return Opaque_Edr_TableRow(document, row, trPr, exceptions);
  if (document == nullptr) return Error_MissingArgument;
  if (row == nullptr) return Error_BadArgument;
  // The record as Opaque_Edr_TableRow would leave it: the one the row has
  // (its revision ids) with these added.
  Wordml_TableRow *had = (Wordml_TableRow *)recordOf(document, row, Wordml_TableRow_destroy), *made = nullptr;
  // Works on a copy because the present record may belong to other rows as well. This lets a row
  // that already has a record join the share, where tables and cells with one take the unshared
  // way.
  int err = had != nullptr ? Wordml_TableRow_copy(had, (void **)&made, document, row) : Wordml_TableRow_create(&made);
  if (err == 0 && trPr != nullptr) err = Wordml_TableRow_addTrPr(made, trPr);
  if (err == 0 && exceptions != nullptr) err = Wordml_TableRow_addTblPrEx(made, exceptions);
  if (err != 0) {
    Wordml_TableRow_destroy(made, row, 0);
    return err;
  }
  return attachShared(document, row, made, share->rows, Wordml_TableRow_destroy, Wordml_TableRow_copy, sameRow);
}

int Opaque_Edr_TableCellShared(Edr *document, Edr_Obj cell, const TableCellPr *tcPr, Wordml_RecordShare *share) {
  if (share == nullptr) return Opaque_Edr_TableCell(document, cell, tcPr);
  if (document == nullptr) return Error_MissingArgument;
  if (cell == nullptr) return Error_BadArgument;
  // As for tables: an existing record is extended in place or through a private copy, and only a
  // cell without one goes through the share.
  if (recordOf(document, cell, Wordml_TableCell_destroy) != nullptr) return Opaque_Edr_TableCell(document, cell, tcPr);
  Wordml_TableCell *made = nullptr;
  int err = Wordml_TableCell_create(&made);
  if (err == 0 && tcPr != nullptr) err = Wordml_TableCell_addTcPr(made, tcPr);
  if (err != 0) {
    Wordml_TableCell_destroy(made, cell, 0);
    return err;
  }
  return attachShared(document, cell, made, share->cells, Wordml_TableCell_destroy, Wordml_TableCell_copy, sameCell);
}

namespace {

// The object's record for changing (Opaque_Edr_TableCell and its kin make
// it its own); null with *err 0 when it has none, null with the error when
// it could not be made its own (the shared record stays).
template <typename T, typename Own>
T *writable(Edr *document, Edr_Obj object, Edr_PrivData_DestroyFn destroy, int *err, Own own) {
  // Gives callers that pass no err a place to write to. They cannot tell a missing record from a
  // failure.
  int ignored = 0;
  if (err == nullptr) err = &ignored;
  *err = 0;
  if (document == nullptr || object == nullptr || recordOf(document, object, destroy) == nullptr) return nullptr;
  *err = own();
  // Looked up again because making the record the object's own may have attached a different one;
  // a pointer taken before that call could be the shared record.
  return *err == 0 ? (T *)recordOf(document, object, destroy) : nullptr;
}

} // namespace

Wordml_TableCell *Opaque_Edr_writableTableCell(Edr *document, Edr_Obj cell, int *err) {
  // Null properties merge nothing, so the call only separates the cell from any sharing.
  return writable<Wordml_TableCell>(document, cell, Wordml_TableCell_destroy, err,
                                    [&] { return Opaque_Edr_TableCell(document, cell, nullptr); });
}

Wordml_Table *Opaque_Edr_writableTable(Edr *document, Edr_Obj rowGroup, int *err) {
  return writable<Wordml_Table>(document, rowGroup, Wordml_Table_destroy, err,
                                [&] { return Opaque_Edr_Table(document, rowGroup, nullptr, nullptr); });
}

Wordml_TableRow *Opaque_Edr_writableTableRow(Edr *document, Edr_Obj row, int *err) {
  return writable<Wordml_TableRow>(document, row, Wordml_TableRow_destroy, err,
                                   [&] { return Opaque_Edr_TableRow(document, row, nullptr, nullptr); });
}

int Opaque_Edr_Section(Edr *document, Edr_Obj section, const SectionPr *sectPr) {
  if (document == nullptr) return Error_MissingArgument;
  if (section == nullptr) return Error_BadArgument;
  Wordml_Section *s = nullptr;
  // Sections are attached without copy or dump callbacks, and the properties of repeated calls are
  // merged into one record.
  int err = attached<Wordml_Section>(document, section, Wordml_Section_destroy, nullptr, nullptr,
                                     [](Wordml_Section **o) { return Wordml_Section_create(o); }, &s);
  if (err == 0 && sectPr != nullptr) err = Wordml_Section_addSectPr(s, sectPr);
  return err;
}

int Opaque_Edr_Header(Edr *document, Edr_Obj group, const uint16_t *partName) {
  if (document == nullptr || partName == nullptr) return Error_MissingArgument;
  if (group == nullptr) return Error_BadArgument;
  Wordml_Header *h = nullptr;
  int err = attached<Wordml_Header>(document, group, Wordml_Header_destroy, nullptr, nullptr,
                                    [](Wordml_Header **o) { return Wordml_Header_create(o); }, &h);
  // The part name replaces an earlier one, so a group keeps the name from the last call.
  if (err == 0) err = Wordml_Header_addPartName(h, partName);
  return err;
}

void *Opaque_Edr_getXmlTree(Edr *document, Edr_Obj object) {
  if (document == nullptr || object == nullptr) return nullptr;
  // Null is returned both for an object without a run record and for a run without kept markup.
  // The tree still belongs to the run and must not be freed by the caller.
  Wordml_Run *r = (Wordml_Run *)recordOf(document, object, Wordml_Run_destroy);
  return r != nullptr ? r->tree : nullptr;
}

int Opaque_Edr_copyString(const char *source, char **copy) {
  if (copy == nullptr) return Error_MissingArgument;
  // Failure is reported through err and not judged from a null result, so the helper itself
  // decides whether null means an error.
  int err = 0;
  *copy = Wordml_strdup(source, &err);
  return err;
}

/* ---- edit hooks ---- */

void Opaque_Edr_registerHandler(Word_Edit *edit) {
  if (edit == nullptr) return;
  // The edit code reaches these records only through these two hooks: one writes a change of
  // formatting into them, the other takes properties out.
  edit->updatePrivData = Opaque_Edr_update;
  edit->removePrivData = Opaque_Edr_remove;
}

namespace {

// Alignment keyword to ST_Jc: center 0, left 1, right 2, and for a
// paragraph both 3 (justified; a table has no justified alignment).
int32_t alignmentOf(const void *data, bool paragraph) {
  // data must point at a 16-bit style keyword. A keyword not listed counts as left, and so does
  // justify for a table.
  uint16_t keyword = *(const uint16_t *)data;
  if (keyword == Edr_StyleV_Right) return 2;
  if (keyword == Edr_StyleV_Center) return 0;
  if (keyword == Edr_StyleV_Justify && paragraph) return 3;
  return 1;
}

int32_t roundScale(int64_t value, int64_t multiply, int64_t divide) {
  // The product is formed in 64 bits, as a 32-bit length times 1440 can exceed 32. Halves round
  // away from zero, the same for both signs: with 1440 and 65536, 22 gives 0, 23 gives 1 and -23
  // gives -1.
  int64_t v = value * multiply;
  v = v >= 0 ? (v + divide / 2) / divide : -((-v + divide / 2) / divide);
  return (int32_t)v;
}

// A cell's look given as style properties, into its kept w:tcPr: the
// width in twips, the left and right margins, and each side's border
// (single, in eighths of a point, its colour).
void applyCellLook(const Word_CellProps *look, TableCellPr *tcPr) {
  struct Side {
    int32_t color, style, width;
    int side;
  };
  // One row for each side ties its three style properties to the border flag, so the loop below
  // needs no code per side.
  static const Side sides[] = {
      {Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopWidth, TblBorders_Top},
      {Edr_StyleP_BorderRightColor, Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightWidth, TblBorders_Right},
      {Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomWidth, TblBorders_Bottom},
      {Edr_StyleP_BorderLeftColor, Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftWidth, TblBorders_Left}};
  for (int32_t i = 0; look->properties != nullptr && i < look->count; i++) {
    const Edr_Style_Property *p = &look->properties[i];
    int32_t type = Edr_Style_getPropertyType(p);
    // Style lengths have 65536 units to the inch and twips 1440, so a width of 32768 becomes 720.
    if (type == Edr_StyleP_Width) TableCellPr_setTcW(tcPr, roundScale(Edr_Style_getPropertyLength(p), 1440, 65536), 1);
    if (type == Edr_StyleP_PaddingLeft) TableCellPr_setTcMar(tcPr, Edr_Style_getPropertyLength(p), 0);
    if (type == Edr_StyleP_PaddingRight) TableCellPr_setTcMar(tcPr, Edr_Style_getPropertyLength(p), 1);
    for (const Side &s : sides) {
      if (type == s.color) {
        const uint8_t *c = Edr_Style_getPropertyColor(p);
        // Without a colour value the side is left as it is, and the border bit of the cell is not
        // set on its account.
        if (c == nullptr) continue;
        // Packs red, green and blue into one number: the bytes 12, 34 and 56 in hexadecimal become
        // 123456.
        TblBorders_setColour(&tcPr->borders, s.side, 0, ((uint32_t)c[0] << 16) | ((uint32_t)c[1] << 8) | c[2]);
        tcPr->borders.mask |= (uint32_t)s.side;
      } else if (type == s.style) {
        TblBorders_setStyle(&tcPr->borders, s.side, 0);
      } else if (type == s.width) {
        // An inch has 72 points and so 576 eighths: a width of 910 units, about one point, becomes
        // 8.
        TblBorders_setWidth(&tcPr->borders, s.side, roundScale(Edr_Style_getPropertyLength(p), 576, 65536));
      } else {
        continue;
      }
      // Reached only when one of the branches above changed a border; the continue statements pass
      // it by.
      tcPr->mask |= TableCellPr_Borders;
    }
  }
}

bool groupIs(Edr *document, Edr_Obj object, int32_t type) {
  // A failed lookup counts as a different type, so callers refuse the object.
  int32_t t = -1;
  return Edr_Obj_getGroupType(document, object, &t) == 0 && t == type;
}

} // namespace

int Opaque_Edr_update(Edr *document, Edr_Obj object, void *data, int kind) {
  if (document == nullptr || data == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  // kind decides what data points at: a style keyword for 16 and 2, a length for 64, a style rule
  // for 4 and a Word_CellProps for 32. A wrong pairing is not detected, as data is untyped.
  switch (kind) {
  case 16: {
    // The group type is checked before a record is made, so a wrong object does not get one.
    if (!groupIs(document, object, 23)) return Error_BadArgument;
    Wordml_Table *t = nullptr;
    int err = Opaque_Edr_Table(document, object, nullptr, nullptr);
    // Looked up only after success: on failure t stays null and the error is returned, so a record
    // shared with other tables is never written to.
    if (err == 0) t = (Wordml_Table *)recordOf(document, object, Wordml_Table_destroy);
    if (t == nullptr) return err;
    TablePr_setJc(&t->tblPr, alignmentOf(data, false));
    TablePr_setTblLayout(&t->tblPr, 1);
    TablePr_setTblW(&t->tblPr, 0, 0);
    // Clearing the bit after writing zero makes the table count as having no width of its own, not
    // a width of zero.
    t->tblPr.mask &= ~(uint32_t)TablePr_W;
    return 0;
  }
  case 2:
  case 64: {
    if (!groupIs(document, object, 16)) return Error_BadArgument;
    int err = Opaque_Edr_Paragraph(document, object, nullptr, nullptr, 0);
    Wordml_Paragraph *p = (Wordml_Paragraph *)recordOf(document, object, Wordml_Paragraph_destroy);
    if (p == nullptr) return err;
    if (kind == 2) {
      // The exchange is 3 - jc: left 1 becomes right 2 and the reverse, while centred 0 and
      // justified 3 are left out by the test. The paragraph counts as right-to-left only when the
      // property is both given and on.
      int32_t jc = alignmentOf(data, true);
      // Left and right trade places in a right-to-left paragraph.
      if (ParagraphPr_isSet(&p->pPr, ParagraphPr_Bidi) && (p->pPr.value & ParagraphPr_Bidi) && (jc == 1 || jc == 2))
        jc = 3 - jc;
      p->pPr.jc = jc;
      p->pPr.mask |= ParagraphPr_Jc;
    } else {
      // The left indent comes as a style length: 65536 units, one inch, become 1440 twips.
      p->pPr.left = roundScale(*(const int32_t *)data, 1440, 65536);
      p->pPr.mask |= ParagraphPr_Left;
    }
    return 0;
  }
  case 4: {
    if (!groupIs(document, object, 25)) return Error_BadArgument;
    // Called without properties only to make sure that there is a record; the formatting is
    // written by the function below.
    int err = Opaque_Edr_Run(document, object, nullptr, nullptr, 0);
    Wordml_Run *r = (Wordml_Run *)recordOf(document, object, Wordml_Run_destroy);
    if (r == nullptr) return err;
    Opaque_Edr_updateRunFromStyleRule((const Edr_StyleRule *)data, &r->rPr);
    return 0;
  }
  case 32: {
    if (!groupIs(document, object, 21)) return Error_BadArgument;
    int err = Opaque_Edr_TableCell(document, object, nullptr);
    Wordml_TableCell *c = (Wordml_TableCell *)recordOf(document, object, Wordml_TableCell_destroy);
    // Checking for null is not enough here. If the cell could not get its own record, recordOf
    // still finds the shared one, and writing to it would change every cell that holds it.
    if (err != 0 || c == nullptr) return err;
    applyCellLook((const Word_CellProps *)data, &c->tcPr);
    return 0;
  }
  default:
    return 0;
  }
}

int Opaque_Edr_remove(Edr *document, Edr_Obj object, int flags) {
  if (document == nullptr) return Error_MissingArgument;
  if (object == nullptr) return Error_BadArgument;
  // flags is a set of bits, so several removals can be asked for at once, and each leaves the
  // other properties alone.
  if (flags & 0x20) {
    int err = 0;
    // Asks for a writable record so that cells sharing it keep their merges. Null without an error
    // means that there is no cell record and nothing to remove.
    Wordml_TableCell *c = Opaque_Edr_writableTableCell(document, object, &err);
    if (err != 0) return err;
    if (c != nullptr) c->tcPr.mask &= ~(uint32_t)(TableCellPr_HMerge | TableCellPr_VMerge | TableCellPr_GridSpan);
  }
  // Paragraph records are not shared, so this one can be changed directly. An object without one
  // is done here, with success.
  Wordml_Paragraph *p = (Wordml_Paragraph *)recordOf(document, object, Wordml_Paragraph_destroy);
  if (p == nullptr) return 0;
  if (flags & 8) {
    ParagraphPr_setNumPr(&p->pPr, 0, 0);
    // With both bits cleared the paragraph no longer states any numbering; the zeros written above
    // are not taken for a list reference.
    p->pPr.mask &= ~(uint32_t)(ParagraphPr_NumId | ParagraphPr_Ilvl);
  }
  if (flags & 0x40) {
    p->pPr.left = 0;
    p->pPr.mask &= ~(uint32_t)(ParagraphPr_Left | ParagraphPr_LeftChars | ParagraphPr_Right | ParagraphPr_RightChars |
                               ParagraphPr_FirstLine | ParagraphPr_Hanging | ParagraphPr_FirstLineChars |
                               ParagraphPr_HangingChars);
    // Set again after the clearing above, so the order matters. The other indents become absent,
    // while the left one stays as an explicit zero, which overrides an indent that would otherwise
    // come from the paragraph's style.
    p->pPr.mask |= ParagraphPr_Left;
  }
  return 0;
}

void Opaque_Edr_updateRunFromStyleRule(const Edr_StyleRule *rule, RunPr *runPr) {
  if (rule == nullptr || runPr == nullptr) return;
  Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontStyle);
  // Italic is marked as given whatever the rule holds, so a rule without the property turns it off
  // explicitly and does not leave the old value standing. Bold, the decorations and underline are
  // treated the same way.
  RunPr_set(runPr, RunPr_Italic);
  RunPr_setValue(runPr, RunPr_Italic, p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV_Italic);
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight);
  RunPr_set(runPr, RunPr_Bold);
  RunPr_setValue(runPr, RunPr_Bold, p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV_Bold);
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextDecoration);
  uint16_t decoration = p != nullptr ? Edr_Style_getPropertyValue(p) : 0;
  static const struct {
    int32_t id;
    uint16_t keyword;
  } decorations[] = {{RunPr_Strike, Edr_StyleV_LineThrough}, {RunPr_DStrike, Edr_StyleV_DoubleLineThrough},
                     {RunPr_Emboss, Edr_StyleV_Outset},      {RunPr_Imprint, Edr_StyleV_Inset},
                     {RunPr_Outline, Edr_StyleV_Outline},    {RunPr_Shadow, Edr_StyleV_Shadow}};
  // The rule holds one decoration keyword, so at most one of these six ends up on and the others
  // are switched off: changing line-through to outline clears RunPr_Strike and sets RunPr_Outline.
  for (const auto &d : decorations) {
    RunPr_set(runPr, d.id);
    RunPr_setValue(runPr, d.id, decoration == d.keyword);
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaUnderlineType);
  uint16_t underline = p != nullptr ? Edr_Style_getPropertyValue(p) : 0;
  // Double gives 10 and a plain underline 12; any other keyword, or no property at all, gives 11.
  // The value is marked as given in each case.
  runPr->underline = underline == Edr_StyleV_Double ? 10 : underline == Edr_StyleV_Underline ? 12 : 11;
  RunPr_set(runPr, RunPr_Underline);
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_VerticalAlign);
  if (p != nullptr) {
    uint16_t v = Edr_Style_getPropertyValue(p);
    // Only subscript and superscript are written. Another keyword, or a rule without the property,
    // leaves the run's present alignment untouched, unlike the switches above.
    if (v == Edr_StyleV_Sub || v == Edr_StyleV_Super) {
      runPr->vertAlign = v == Edr_StyleV_Sub ? 0 : 1;
      RunPr_set(runPr, RunPr_VertAlign);
    }
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontSize);
  if (p != nullptr) {
    // An inch is 72 points, so 144 half-points: 12 points arrive as 10923 units and become 24. The
    // size for complex scripts is kept equal.
    runPr->size = runPr->sizeCs = roundScale(Edr_Style_getPropertyLength(p), 144, 65536);
    RunPr_set(runPr, RunPr_Size);
    RunPr_set(runPr, RunPr_SizeCs);
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_Color);
  if (p != nullptr && Edr_Style_getPropertyColor(p) != nullptr) {
    const uint8_t *c = Edr_Style_getPropertyColor(p);
    runPr->color = ((uint32_t)c[0] << 16) | ((uint32_t)c[1] << 8) | c[2];
    // 17 is the index for a colour not mapped to the theme. Together with the cleared automatic
    // flag it makes the RGB value above the one that counts.
    runPr->themeColor = 17;
    runPr->colorAuto = 0;
    RunPr_set(runPr, RunPr_Color);
  }
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  // The getter hands out a copy: taken once, freed here, the name kept as
  // UTF-8.
  uint16_t *w = p != nullptr ? Edr_Style_getPropertyString(p) : nullptr;
  if (w != nullptr) {
    size_t utf8 = 0, utf16 = 0;
    Ustring_calculateUtf8AndUnicodeSizes(w, &utf8, &utf16);
    // Sized from the computed UTF-8 length plus one byte for the terminator. If this allocation
    // fails the run keeps its earlier font.
    char *narrow = (char *)Pal_Mem_malloc(utf8 + 1);
    if (narrow != nullptr) {
      Ustring_copyUnicodeToUtf8(narrow, w);
      RunPr_setFontAscii(runPr, narrow); // a failure here only loses the name
      Pal_Mem_free(narrow);
    }
    Pal_Mem_free(w);
  }
}
