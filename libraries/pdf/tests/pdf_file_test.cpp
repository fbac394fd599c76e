#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

std::string corpusDir() {
#ifdef KELDA_CORPUS_DIR
  return std::string(KELDA_CORPUS_DIR) + "/pdf";
#else
  return "";
#endif
}

std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int openBytes(const std::string &bytes, PDFFile **pdf) {
  return PDFFile_OpenStream(pdf, nullptr, EStream_fromMemory(bytes.data(), bytes.size()), nullptr);
}

struct ResolveCounts {
  int objects = 0, failures = 0, streams = 0, decoded = 0;
};

// Resolves every in-use entry and decodes every stream within the caps.
ResolveCounts resolveAll(PDFFile *pdf) {
  ResolveCounts c;
  for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
    for (uint32_t i = 0; i < s->count; i++) {
      PDFXrefEntry *e = &s->entries[i];
      if ((e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Free || e->cached != nullptr) continue;
      PDFObject ref;
      memset(&ref, 0, sizeof ref);
      ref.kind = PDFObject_Indirect;
      ref.value.p = e;
      PDFObject *o = &ref;
      int rerr = PDFLookup_Indirections(pdf, &o);
      if (rerr != 0) {
        if (getenv("PDF_TEST_VERBOSE")) printf("  obj %u: %d\n", e->objectNumber, rerr);
        c.failures++;
        continue;
      }
      c.objects++;
      if (o != nullptr && o->kind == PDFObject_Stream) {
        c.streams++;
        unsigned char *data = nullptr;
        size_t length = 0;
        int derr = PDFStream_asMemory(pdf, o, &data, &length);
        if (derr == 0) c.decoded++;
        else if (getenv("PDF_TEST_VERBOSE")) printf("  stream %u: %d\n", e->objectNumber, derr);
        Pal_Mem_free(data);
      }
    }
  return c;
}

TEST(PdfCorpus, EveryFileOpensOrFailsWithACode) {
  std::string dir = corpusDir();
  if (dir.empty() || !std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  std::vector<std::string> paths;
  for (auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".pdf") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  for (auto &p : paths) {
    std::string bytes = readFile(p);
    PDFFile *pdf = nullptr;
    int err = openBytes(bytes, &pdf);
    std::string name = std::filesystem::path(p).filename().string();
    if (err != 0) {
      printf("%-45s open %d\n", name.c_str(), err);
      EXPECT_EQ(pdf, nullptr);
      continue;
    }
    ResolveCounts c = resolveAll(pdf);
    printf("%-45s v%.1f objects %d failed %d streams %d decoded %d\n", name.c_str(), pdf->version, c.objects,
           c.failures, c.streams, c.decoded);
    EXPECT_NE(pdf->catalog, nullptr) << name;
    PDFFile_Close(pdf, nullptr);
  }
}

} // namespace
