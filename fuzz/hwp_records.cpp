// HWP record streams: the input becomes two streams of a compound file
// written with the engine's own writer, one read plainly and one inflated
// (the input taken as raw deflate data), and both are read record by record
// and collected paragraph by paragraph, with every in-memory walk over what
// was collected. Nothing may read outside the records or grow engine memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_block.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/files/file.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/streams/ole/ole.h"

namespace {

const uint16_t PlainName[] = {'P', 0}, DeflatedName[] = {'Z', 0};

void readRecords(Ole_docFile *ole, const uint16_t *name, int compressed) {
  Hangul_Blockread *r = nullptr;
  int got = 0, budget = 100000;
  int err = Hangul_Blockread_getFirstBlock(&got, &r, name, ole, 0, compressed);
  while (err == 0 && got && budget-- > 0) err = Hangul_Blockread_getNextBlock(&got, r);
  Hangul_Blockread_closeHandle(&r);
  Hangul_Veneer *v = nullptr;
  Hangul_Content c = {};
  err = Hangul_Veneer_SectionStream_getFirstContent(&v, &c, ole, name, 0, compressed);
  for (budget = 100000; err == 0 && c.header == 0 && budget > 0; budget--) {
    const unsigned char *found = nullptr;
    (void)Hangul_Veneer_findBlockId(&found, 0x4FF, c.records, c.length);
    for (size_t i = 0; i < c.controlCount; i++) {
      Hangul_Record rec;
      if (c.controls[i] < c.length) (void)Hangul_Record_read(c.records + c.controls[i], c.records + c.length, &rec);
    }
    Hangul_Veneer_resetSection0Content(&c);
    err = Hangul_Veneer_SectionStream_getNextContent(v, &c, name, 0);
  }
  Hangul_Veneer_resetSection0Content(&c);
  Hangul_Veneer_close(&v);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string dir = FuzzTempDir_make("fuzz_hwp_records_");
  if (dir.empty()) return 1;
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  return FuzzBlock_startEngine();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 18)) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  size_t before = Pal_Mem_Test_allocatedBytes();
  Url *url = Url_createFromUtf8("file://localhost/records.cfb");
  if (url == nullptr) return 0;
  Ole_docFile *ole = nullptr;
  if (Ole_docFile_create(url, &ole, ctx) == 0) {
    Ole_stream *s = nullptr;
    for (const uint16_t *name : {PlainName, DeflatedName}) {
      if (Ole_stream_createByName(ole, &s, 0, name) == 0 && size > 0)
        (void)Ole_stream_writeGeneric(s, data, (uint32_t)size);
    }
    (void)Ole_docFile_sync(ole);
    (void)Ole_docFile_close(&ole);
    File *file = nullptr;
    if (File_open(url, File_Mode_Read, &file, nullptr, ctx) == 0) {
      if (Ole_docFile_openByFileHandle(file, &ole) == 0) {
        readRecords(ole, PlainName, 0);
        readRecords(ole, DeflatedName, 1);
        Ole_docFile_close(&ole);
      }
      File_close(file);
    }
  }
  Url_destroy(url);
  if (Pal_Mem_Test_allocatedBytes() > before) abort();
  return 0;
}
