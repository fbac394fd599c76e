// What the workbook save benchmarks share: source.xlsx of the working
// folder read into a document whose source it is, and the floor of a
// package save, every part of it copied into copied.xlsx through the
// package layer alone.
#pragma once

#include "bench/bench_support.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/spreadsheetml.h"

namespace {

// On a soft thread: source.xlsx into a new document (*doc and *root, the
// caller's), the document engine started on the first call. The
// translation's result, or -1 when it did not run.
inline int loadSourceWorkbook(Edr **doc, Edr_Obj *root) {
  static bool started = false;
  if (!started) {
    if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return -1;
    if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return -1;
    started = true;
  }
  int result = -1;
  if (Edr_create(engine, doc, root) != 0) return -1;
  Url *url = workingFileUrl("source.xlsx");
  File *file = nullptr;
  if (Edr_setSourceUrl(*doc, url) == 0 && File_open(url, File_Mode_Read, &file, nullptr, engine) == 0) {
    Ooxml_Context *ooxml = nullptr;
    if (Ooxml_Context_create(engine, file, *doc, *root, &ooxml) == 0) {
      result = Spreadsheetml_translateDoc(ooxml);
      Ooxml_Context_destroy(ooxml);
    }
    File_close(file);
  }
  Url_destroy(url);
  return result;
}

// Every part of the source into a new package: entries copied as stored
// (recompress 0), or read and written again through the part streams, so
// inflated and deflated as a rewrite is (recompress 1).
struct Copy {
  int recompress;
  int result;
};

inline int rewritePart(Opc *from, Opc *to, const uint16_t *name) {
  Opc_Part *in = nullptr, *out = nullptr;
  int err = Opc_Part_open(from, name, &in);
  if (err == 0) err = Opc_Part_create(to, name, &out);
  unsigned char buffer[16384];
  while (err == 0) {
    size_t n = 0;
    err = Opc_Part_read(in, buffer, sizeof buffer, &n);
    if (err == 0 && n > 0) err = Opc_Part_write(out, buffer, n);
    if (n < sizeof buffer) break;
  }
  Opc_Part_close(in);
  int closeErr = Opc_Part_close(out);
  return err != 0 ? err : closeErr;
}

inline void copyOnce(void *data) {
  Copy *copy = (Copy *)data;
  Url *source = workingFileUrl("source.xlsx"), *target = workingFileUrl("copied.xlsx");
  File *in = nullptr, *out = nullptr;
  Opc *from = nullptr, *to = nullptr;
  uint16_t *names = nullptr;
  int err = File_open(source, File_Mode_Read, &in, nullptr, engine);
  if (err == 0) err = File_open(target, File_Mode_Write, &out, nullptr, engine);
  if (err == 0) err = Opc_createFromFile(engine, in, Opc_Mode_Read, &from);
  if (err == 0) err = Opc_createFromFile(engine, out, Opc_Mode_Write, &to);
  if (err == 0) err = Opc_getAllPartNames(from, &names);
  for (const uint16_t *n = names; err == 0 && n != nullptr && *n != 0;) {
    const uint16_t *end = n;
    while (*end != 0) end++;
    static const uint16_t types[] = {'/', '[', 'C', 'o', 'n', 't', 'e', 'n', 't', '_', 'T', 'y', 'p', 'e', 's', ']',
                                     '.', 'x', 'm', 'l', 0};
    bool same = end - n == 20;
    for (int i = 0; same && i < 20; i++) same = n[i] == types[i];
    if (!same) err = copy->recompress ? rewritePart(from, to, n) : Opc_copyPart(from, to, n);
    n = end + 1;
  }
  Pal_Mem_free(names);
  Opc_destroy(from);
  if (Opc_destroy(to) != 0 && err == 0) err = 1;
  File_close(in);
  File_close(out);
  Url_destroy(source);
  Url_destroy(target);
  copy->result = err;
}

} // namespace
