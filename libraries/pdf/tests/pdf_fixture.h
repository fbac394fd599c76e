// Small PDF files built in memory for the reader's tests.
#pragma once

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/streams/estream.h"

namespace pdftest {

// The corpus's PDF folder, or "" when this clone has none (tests then skip).
inline std::string corpusDir() {
#ifdef KELDA_CORPUS_DIR
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/pdf";
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return dir;
#endif
  return "";
}

inline std::string readFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Objects 1..n, a table, a trailer with extra entries, junk before the
// header as asked.
struct Built {
  std::string bytes;
  std::vector<size_t> offsets; // of each object, from the header
  size_t xref = 0;
};

inline Built buildPdf(const std::vector<std::string> &objects, const std::string &trailerExtra = "",
                      const std::string &header = "%PDF-1.4\n", const std::string &junk = "") {
  Built b;
  std::string s = header;
  for (size_t i = 0; i < objects.size(); i++) {
    b.offsets.push_back(s.size());
    s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  b.xref = s.size();
  s += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t off : b.offsets) {
    snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    s += line;
  }
  s += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
       " >>\nstartxref\n" + std::to_string(b.xref) + "\n%%EOF\n";
  b.bytes = junk + s;
  return b;
}

// A stream object with the given dictionary entries and data.
inline std::string stream(const std::string &entries, const std::string &data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline int openBytes(const std::string &bytes, PDFFile **pdf, struct Kelda_Context *ctx = nullptr,
                     struct Edr *doc = nullptr) {
  return PDFFile_OpenStream(pdf, ctx, EStream_fromMemory(bytes.data(), bytes.size()), doc);
}

inline PDFObject *resolve(PDFFile *pdf, int n, int *err) {
  PDFObject *o = nullptr;
  *err = PDFLookup_Entry(pdf, PDFFile_findEntry(pdf, n, 0), &o);
  return o;
}

const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";

} // namespace pdftest
