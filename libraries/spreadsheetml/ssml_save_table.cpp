// The table, pivot-table and chart part writers of the .xlsx save: a
// table's or pivot table's range follows its object in the sheet (and a
// table's filter range moves with it); chart parts are kept as they are.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_save.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"

namespace {

struct TableFilter {
  int pivot;
  uint16_t *name; // the pivot table's name
  int32_t rowShift, columnShift; // how far the table moved
  bool moved;
};

TableFilter *tableOf(Ssml_SaveContext *ctx) { return (TableFilter *)ctx->chartState; }

// The attached object of the kind named name (UTF-8), or null.
CompactTable_AttachedObject *findNamed(Ssml_SaveContext *ctx, CompactTable_AttachedObjectFn kind, const uint16_t *name) {
  CompactTable *table = Ssml_Save_table(ctx->currentSheet);
  CompactTable_AttachedKind *list = table != nullptr ? CompactTable_getAttachedObjectList(table, kind) : nullptr;
  if (list == nullptr || name == nullptr) return nullptr;
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) {
    const auto *d = (const Ssml_NamedObjectData *)CompactTable_attachedObjectData(o);
    if (d != nullptr && d->name != nullptr && ustrcmp(d->name, name) == 0) return o;
  }
  return nullptr;
}

// The element with its attributes, ref replaced by the object's range.
int updateTableRef(Ssml_SaveContext *ctx, const char *element, const char **attributes, const uint16_t *name) {
  TableFilter *f = tableOf(ctx);
  CompactTable_AttachedObject *o =
      findNamed(ctx, f->pivot ? Ssml_AttachedObj_Pivot_destructor : Ssml_AttachedObj_Table_destructor, name);
  char ref[48];
  if (o != nullptr) Ssml_Save_rangeText(o->firstRow, o->firstColumn, o->lastRow, o->lastColumn, 0, ref);
  int err = XmlWriter_startElement(ctx->writer, element);
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *value = attributes[i + 1];
    if (o != nullptr && strcmp(attributes[i], "ref") == 0) {
      int32_t fc = 0, fr = 0, lc = 0, lr = 0;
      if (Ssml_Utils_resolveRefs(value, &fc, &fr, &lc, &lr, nullptr) == 0) {
        f->rowShift = o->firstRow - fr;
        f->columnShift = o->firstColumn - fc;
        f->moved = f->rowShift != 0 || f->columnShift != 0;
      }
      value = ref;
    }
    err = XmlWriter_attribute(ctx->writer, attributes[i], value);
  }
  return err;
}

// A table's own filter range moves with the table.
int moveFilter(Ssml_SaveContext *ctx, const char *element, const char **attributes) {
  TableFilter *f = tableOf(ctx);
  int err = XmlWriter_startElement(ctx->writer, element);
  for (int i = 0; err == 0 && attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    const char *value = attributes[i + 1];
    char ref[48];
    int32_t fc = 0, fr = 0, lc = 0, lr = 0;
    if (f->moved && strcmp(attributes[i], "ref") == 0 &&
        Ssml_Utils_resolveRefs(value, &fc, &fr, &lc, &lr, nullptr) == 0) {
      Ssml_Save_rangeText(fr + f->rowShift, fc + f->columnShift, lr + f->rowShift, lc + f->columnShift, 0, ref);
      value = ref;
    }
    err = XmlWriter_attribute(ctx->writer, attributes[i], value);
  }
  return err;
}

void XMLCALL tableStart(void *user, const char *name, const char **attributes) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth++;
  TableFilter *f = tableOf(ctx);
  Ssml_Utils_freeTempBuffer(&ctx->text);
  int err = 0;
  if (ctx->depth == 1) err = Ssml_Save_rootPrefix(ctx, attributes);
  const char *local = Ssml_Save_localName(ctx, name);
  if (err != 0 || local == nullptr) {
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (!f->pivot && ctx->depth == 1 && strcmp(local, "table") == 0) {
    uint16_t *own = nullptr;
    const char *n = Ssml_Utils_attribute(attributes, "name");
    if (n != nullptr) err = Ssml_Utils_toUnicode(n, strlen(n), &own);
    if (err == 0) err = updateTableRef(ctx, name, attributes, own);
    Pal_Mem_free(own);
  } else if (!f->pivot && ctx->depth == 2 && strcmp(local, "autoFilter") == 0) {
    err = moveFilter(ctx, name, attributes);
  } else if (f->pivot && ctx->depth == 1 && strcmp(local, "pivotTableDefinition") == 0) {
    const char *n = Ssml_Utils_attribute(attributes, "name");
    Pal_Mem_free(f->name);
    f->name = nullptr;
    if (n != nullptr) err = Ssml_Utils_toUnicode(n, strlen(n), &f->name);
    if (err == 0) err = Ssml_Save_startElement(ctx, name, attributes);
  } else if (f->pivot && ctx->depth == 2 && strcmp(local, "location") == 0) {
    err = updateTableRef(ctx, name, attributes, f->name);
    Pal_Mem_free(f->name);
    f->name = nullptr;
  } else {
    err = Ssml_Save_startElement(ctx, name, attributes);
  }
  Ssml_Save_fail(ctx, err);
}

void XMLCALL tableEnd(void *user, const char *) {
  auto *ctx = (Ssml_SaveContext *)user;
  if (ctx->error != 0) return;
  ctx->depth--;
  Ssml_Save_fail(ctx, Ssml_Save_endElement(ctx));
}

void installTable(XML_Parser parser) { XML_SetElementHandler(parser, tableStart, tableEnd); }

} // namespace

int Ssml_Save_Table_savePart(Ssml_SaveContext *ctx, const uint16_t *partName, int pivot) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  int err = Ssml_Save_createPart(ctx, partName);
  if (err != 0) return err;
  TableFilter f = {};
  f.pivot = pivot;
  ctx->chartState = &f;
  err = Ssml_Save_parsePart(ctx, partName, installTable);
  ctx->chartState = nullptr;
  Pal_Mem_free(f.name);
  int closeErr = Ssml_Save_closePart(ctx);
  if (err == 0) err = closeErr;
  else if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

int Ssml_Save_Chart_savePart(Ssml_SaveContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || partName == nullptr) return Error_MissingArgument;
  // Charts keep their series references and caches as the source has them.
  return Opc_copyPart(ctx->source, ctx->destination, partName);
}
