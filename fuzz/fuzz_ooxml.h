// Shared by the OOXML fuzz targets: a package file read by one reader as
// the OOXML agent reads it (the context made on the open file, the package
// translated into a new document), on a soft thread as the engine runs it,
// with engine memory checked against the first input's baseline. The
// package layer reads real files, so each input is written to a private
// folder first.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_block.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace fuzz_ooxml {

struct Job {
  Url *input;
  int (*reader)(Ooxml_Context *);
};

inline std::string &folder() {
  static std::string dir;
  return dir;
}

inline void translate(void *data) {
  Job *job = (Job *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  File *file = nullptr;
  if (File_open(job->input, File_Mode_Read, &file, nullptr, ctx) == 0) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &doc, &root) == 0) {
      Ooxml_Context *ooxml = nullptr;
      if (Ooxml_Context_create(ctx, file, doc, root, &ooxml) == 0) {
        (void)job->reader(ooxml);
        Ooxml_Context_destroy(ooxml);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    }
    File_close(file);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace fuzz_ooxml

// Package members for the targets that build a package around their input:
// a relationship, a relationship part, a ZIP of stored members.
inline std::string FuzzOoxml_rel(const char *id, const char *type, const char *target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/" + type + "\" Target=\"" + target + "\"/>";
}

inline std::string FuzzOoxml_rels(const std::string &body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\">" + body + "</Relationships>";
}

namespace fuzz_ooxml {
inline void put16(std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
inline void put32(std::string &s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }
} // namespace fuzz_ooxml

// A ZIP of stored members.
inline std::string FuzzOoxml_zip(const std::vector<std::pair<std::string, std::string>> &members) {
  using fuzz_ooxml::put16;
  using fuzz_ooxml::put32;
  std::string out, directory;
  for (const auto &m : members) {
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)m.second.data(), (uInt)m.second.size());
    uint32_t offset = (uint32_t)out.size();
    std::string common;
    put16(common, 20), put16(common, 0), put16(common, 0), put16(common, 0), put16(common, 0);
    put32(common, crc), put32(common, (uint32_t)m.second.size()), put32(common, (uint32_t)m.second.size());
    put16(common, (uint32_t)m.first.size()), put16(common, 0);
    put32(out, 0x04034b50);
    out += common + m.first + m.second;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    directory += common;
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0), put32(directory, offset);
    directory += m.first;
  }
  uint32_t start = (uint32_t)out.size();
  out += directory;
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, (uint32_t)members.size()),
      put16(out, (uint32_t)members.size()), put32(out, (uint32_t)directory.size()), put32(out, start), put16(out, 0);
  return out;
}

// The folder and the engine with its soft threads: 0 or an error code.
inline int FuzzOoxml_initialise(const char *prefix) {
  fuzz_ooxml::folder() = FuzzTempDir_make(prefix);
  if (fuzz_ooxml::folder().empty()) return 1;
  int err = FuzzBlock_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}

// Writes the bytes as the file name in the folder and reads them with reader.
inline void FuzzOoxml_run(const std::string &bytes, const char *name, int (*reader)(Ooxml_Context *)) {
  std::string path = fuzz_ooxml::folder() + "/" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  size_t before = Pal_Mem_Test_allocatedBytes();
  uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
  fuzz_ooxml::Job job = {wide != nullptr ? Url_createPrivate(wide) : nullptr, reader};
  Pal_Mem_free(wide);
  if (job.input != nullptr) {
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, fuzz_ooxml::translate, &job, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  Url_destroy(job.input);
  // Engine memory is not seen by the leak sanitizer: check it here; the
  // first input sets the baseline for the file service's lasting tables.
  static size_t baseline = 0;
  size_t after = Pal_Mem_Test_allocatedBytes();
  if (baseline == 0) baseline = after > before ? after : before;
  if (after > baseline) {
    fprintf(stderr, "engine memory grew from %zu to %zu bytes\n", baseline, after);
    abort();
  }
}
