#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/tests/pdf_fixture.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/estream.h"

using namespace pdftest;

namespace {

// Answers password requests from a list; an empty entry cancels.
struct Answers {
  std::vector<std::string> texts;
  size_t asked = 0;
};

int answerFromList(PDFFile *, void *data, char **text, int *accepted) {
  Answers *a = (Answers *)data;
  *text = nullptr;
  *accepted = 0;
  if (a->asked >= a->texts.size() || a->texts[a->asked].empty()) {
    a->asked++;
    return PDF_Error_PasswordCancelled;
  }
  const std::string &t = a->texts[a->asked++];
  *text = (char *)Pal_Mem_malloc(t.size() + 1);
  memcpy(*text, t.c_str(), t.size() + 1);
  *accepted = 1;
  return 0;
}

// Opens with the given answers to password requests.
int openWithAnswers(const std::string &bytes, Answers *answers, PDFFile **pdf) {
  return PDFFile_OpenStreamEx(pdf, nullptr, EStream_fromMemory(bytes.data(), bytes.size()), nullptr,
                              answerFromList, answers);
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
      PDFObject *o = nullptr;
      int rerr = PDFLookup_Entry(pdf, e, &o);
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

namespace {

TEST(PdfOpen, HeadersAndTails) {
  struct {
    std::string bytes;
    int expected;
  } cases[] = {
      {buildPdf({catalog}).bytes, 0},
      {buildPdf({catalog}, "", "%!PS-Adobe-3.0 PDF-1.3\n").bytes, 0},
      {buildPdf({catalog}, "", "%PDF-1\n").bytes, PDF_Error_Syntax},
      {buildPdf({catalog}, "", "%PDF-1.4\n", std::string(2000, 'j')).bytes, PDF_Error_NoHeader},
      {buildPdf({catalog}).bytes + std::string(1100, ' '), PDF_Error_NoTail},
      {"%PDF-1.4\n1 0 obj\n<</Type/Catalog>>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
       "trailer <</Root 1 0 R>> startxref 42 %%EOF",
       0},
      {buildPdf({"<< /Type /Pages >>"}).bytes, PDF_Error_NotCatalog},
      {buildPdf({"<< /Pages 2 0 R >>"}).bytes, PDF_Error_NameMissing},
  };
  for (auto &c : cases) {
    PDFFile *pdf = nullptr;
    EXPECT_EQ(openBytes(c.bytes, &pdf), c.expected) << c.bytes.substr(0, 40);
    EXPECT_EQ(pdf != nullptr, c.expected == 0);
    PDFFile_Close(pdf, nullptr);
  }
}

TEST(PdfOpen, JunkBeforeTheHeaderShiftsEveryOffset) {
  Built b = buildPdf({catalog, "(second)"}, "", "%PDF-1.4\n", std::string(500, 'x'));
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(b.bytes, &pdf), 0);
  EXPECT_FLOAT_EQ(pdf->version, 1.4f);
  int err = 0;
  PDFObject *o = resolve(pdf, 2, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(o->kind, PDFObject_String);
  EXPECT_STREQ((const char *)PDFString_bytes((PDFStringBody *)o->value.p), "second");
  PDFFile_Close(pdf, nullptr);
}

TEST(PdfOpen, IncrementalUpdatesAndPrevChains) {
  Built b = buildPdf({catalog, "(old)"});
  // An update replacing object 2, its table pointing back at the first.
  std::string s = b.bytes;
  size_t obj = s.size();
  s += "2 0 obj (new) endobj\n";
  size_t xref = s.size();
  char line[32];
  snprintf(line, sizeof line, "%010zu 00000 n \n", obj);
  s += "xref\n2 1\n" + std::string(line) + "trailer << /Root 1 0 R /Prev " + std::to_string(b.xref) +
       " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(s, &pdf), 0);
  int err = 0;
  PDFObject *o = resolve(pdf, 2, &err);
  ASSERT_EQ(err, 0);
  EXPECT_STREQ((const char *)PDFString_bytes((PDFStringBody *)o->value.p), "new");
  PDFFile_Close(pdf, nullptr);

  // A /Prev naming its own table ends the chain.
  Built self = buildPdf({catalog}, "/Prev " + std::to_string(buildPdf({catalog}).xref));
  ASSERT_EQ(openBytes(self.bytes, &pdf), 0);
  PDFFile_Close(pdf, nullptr);
}

// An uncompressed cross-reference stream; entries are {type, field 2, field 3}.
std::string xrefStreamPdf(const std::vector<std::string> &objects, const std::vector<std::vector<uint32_t>> &extra,
                          int selfType = 1) {
  std::string s = "%PDF-1.5\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    offsets.push_back(s.size());
    s += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = s.size();
  uint32_t n = (uint32_t)(objects.size() + extra.size() + 2);
  std::string data;
  auto put = [&](uint32_t t, uint32_t f2, uint32_t f3) {
    data += (char)t;
    for (int k = 3; k >= 0; k--) data += (char)((f2 >> (8 * k)) & 0xFF);
    data += (char)(f3 >> 8);
    data += (char)(f3 & 0xFF);
  };
  put(0, 0, 65535);
  for (size_t off : offsets) put(1, (uint32_t)off, 0);
  for (auto &e : extra) put(e[0], e[1], e[2]);
  put((uint32_t)selfType, (uint32_t)xref, 0);
  s += std::to_string(n - 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(n) + " /W [1 4 2] /Root 1 0 R /Length " +
       std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return s;
}

std::string objectStream(const std::vector<std::pair<int, std::string>> &members, const std::string &extraDict,
                         const std::string &lengthText = "") {
  std::string head, body;
  for (auto &m : members) {
    head += std::to_string(m.first) + " " + std::to_string(body.size()) + " ";
    body += m.second + " ";
  }
  std::string data = head + body;
  return "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " + std::to_string(head.size()) +
         " /Length " + (lengthText.empty() ? std::to_string(data.size()) : lengthText) + " " + extraDict +
         " >>\nstream\n" + data + "\nendstream";
}

TEST(PdfOpen, CrossReferenceStreamsAndObjectStreams) {
  // Object 3 and 4 live in object stream 2.
  std::string s = xrefStreamPdf({catalog, objectStream({{3, "(three)"}, {4, "[4 3 0 R]"}}, "")},
                                {{2, 2, 0}, {2, 2, 1}, {2, 2, 5}});
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(s, &pdf), 0);
  int err = 0;
  PDFObject *o = resolve(pdf, 4, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(o->kind, PDFObject_Array);
  PDFObject *e = nullptr;
  ASSERT_EQ(PDFLookup_Array(pdf, 1, o, &e), 0);
  EXPECT_STREQ((const char *)PDFString_bytes((PDFStringBody *)e->value.p), "three");
  EXPECT_EQ(pdf->objStmDecodes, 1);
  resolve(pdf, 5, &err); // listed in the table but not in the stream
  EXPECT_EQ(err, PDF_Error_NotInObjectStream);
  PDFFile_Close(pdf, nullptr);

  EXPECT_EQ(openBytes(xrefStreamPdf({catalog}, {{3, 0, 0}}), &pdf), PDF_Error_BadXrefEntry);
  std::string notXref = xrefStreamPdf({catalog}, {});
  notXref.replace(notXref.find("/XRef"), 5, "/XRex");
  EXPECT_EQ(openBytes(notXref, &pdf), PDF_Error_BadXref);
}

TEST(PdfOpen, AnObjectStreamHoldingItsOwnLengthFails) {
  std::string s = xrefStreamPdf({catalog, objectStream({{3, "7"}}, "", "3 0 R")}, {{2, 2, 0}});
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(s, &pdf), 0);
  int err = 0;
  resolve(pdf, 3, &err);
  EXPECT_EQ(err, PDF_Error_Syntax);
  PDFFile_Close(pdf, nullptr);
}

TEST(PdfOpen, ALargeObjectStreamIsDecodedOncePerPage) {
  std::vector<std::pair<int, std::string>> members;
  std::vector<std::vector<uint32_t>> entries;
  for (int i = 0; i < 10000; i++) {
    members.push_back({3 + i, std::to_string(i)});
    entries.push_back({2, 2, (uint32_t)i});
  }
  std::string s = xrefStreamPdf({catalog, objectStream(members, "")}, entries);
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(s, &pdf), 0);
  for (int round = 0; round < 2; round++) {
    int err = 0;
    for (int i = 0; i < 10000; i += 97) {
      PDFObject *o = resolve(pdf, 3 + i, &err);
      ASSERT_EQ(err, 0);
      EXPECT_EQ(o->value.i, i);
    }
    EXPECT_EQ(pdf->objStmDecodes, round + 1);
    PDFFile_Cleanup(pdf, nullptr, 0);
  }
  PDFFile_Close(pdf, nullptr);
}

TEST(PdfOpen, ADirectRootSurvivesThePageCleanUp) {
  std::string s = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer << /Root << /Type /Catalog /Count 3 >> >>\n"
                  "startxref\n9\n%%EOF\n";
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(s, &pdf), 0);
  PDFFile_Cleanup(pdf, nullptr, 0);
  EXPECT_TRUE(PDFLookup_checkInt(pdf, pdf->catalog, PDFName_Count, 0, 3));
  PDFFile_Close(pdf, nullptr);
}

TEST(PdfStreams, FiltersAndPredictors) {
  struct {
    std::string dict, data, expected;
  } cases[] = {
      {"/Filter /AHx", "48 65 6c6C 6F>", "Hello"},
      {"/Filter /ASCII85Decode", "87cURD_*#-6q/=~>", "Hello, PDF!"},
      {"/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>",
       std::string("\x78\x9c\x63\x62\x64\x62\x66\x62\x64\x64\x04\x00\x00\x48\x00\x0e", 16), "\x01\x02\x03\x02\x03\x04"},
      {"/Filter [/AHx] /DecodeParms [<< /Predictor 2 /Colors 3 /Columns 2 >>]", "01020301 0101>",
       "\x01\x02\x03\x02\x03\x04"},
      {"/Filter [/AHx] /DecodeParms [<< /Predictor 11 /Columns 4 >>] ", "0101010101 0201010101>",
       "\x01\x02\x03\x04\x02\x03\x04\x05"},
      {"/Filter [/AHx] /DP [<< /Predictor 13 /Columns 2 >>] ", "000a14 030a0a>", "\x0a\x14\x0f\x1b"},
      {"/Filter [/AHx] /DP [<< /Predictor 14 /Columns 2 >>] ", "000a14 040102>", "\x0a\x14\x0b\x16"},
  };
  for (auto &c : cases) {
    std::string stream = "<< /Length " + std::to_string(c.data.size()) + " " + c.dict + " >>\nstream\n" + c.data +
                         "\nendstream";
    Built b = buildPdf({catalog, stream});
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf), 0);
    int err = 0;
    PDFObject *o = resolve(pdf, 2, &err);
    ASSERT_EQ(err, 0);
    unsigned char *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(PDFStream_asMemory(pdf, o, &data, &length), 0) << c.dict;
    EXPECT_EQ(std::string((const char *)data, length), c.expected) << c.dict;
    Pal_Mem_free(data);
    PDFFile_Close(pdf, nullptr);
  }
}

TEST(PdfStreams, BadParametersAndUnknownFilters) {
  struct {
    std::string dict;
    int expected;
  } cases[] = {
      {"/Filter /DCTDecode", PDF_Error_UnknownFilter},
      {"/Filter /RunLengthDecode", PDF_Error_UnknownFilter},
      {"/Filter 3", PDF_Error_BadStream},
      {"/Filter /AHx /DecodeParms << /Predictor 5 >>", EStream_Error_BadPredictor},
      {"/Filter /AHx /DecodeParms << /Predictor 12 /Columns 2000000 >>", EStream_Error_BadPredictor},
      {"/Filter /AHx /DecodeParms << /Predictor 12 /Colors 33 >>", EStream_Error_BadPredictor},
      {"/Filter /AHx /DecodeParms << /Predictor 12 /BitsPerComponent 3 >>", EStream_Error_BadPredictor},
      {"/Filter /AHx /DecodeParms << /Predictor 12 >>", 0},
  };
  for (auto &c : cases) {
    std::string stream = "<< /Length 3 " + c.dict + " >>\nstream\n00>\nendstream";
    Built b = buildPdf({catalog, stream});
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf), 0);
    int err = 0;
    PDFObject *o = resolve(pdf, 2, &err);
    unsigned char *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(PDFStream_asMemory(pdf, o, &data, &length), c.expected) << c.dict;
    Pal_Mem_free(data);
    PDFFile_Close(pdf, nullptr);
  }
}

} // namespace

#include "libraries/strings/text/ustrdict.h"

namespace {

std::string nameOf(PDFFile *pdf, intptr_t id) {
  if (id >= 1 && id <= PDFName_SeedCount) {
    const char *p = pdfDictionarySeeds;
    for (intptr_t i = 1; i < id; i++) p += strlen(p) + 1;
    return p;
  }
  char *text = pdf->ownNames != nullptr ? Ustrdict_getStringChar(pdf->ownNames, (int)id) : nullptr;
  std::string r = text != nullptr ? text : "?";
  Pal_Mem_free(text);
  return r;
}

// The form the comparison script gives qpdf's JSON values.
std::string canonical(PDFFile *pdf, PDFObject *o) {
  char buf[64];
  switch (o->kind) {
  case PDFObject_Null: return "null";
  case PDFObject_Bool: return o->value.i ? "true" : "false";
  case PDFObject_Number_int: return "i" + std::to_string(o->value.i);
  case PDFObject_Number_float: snprintf(buf, sizeof buf, "r%.4g", (double)o->value.f); return buf;
  case PDFObject_String: {
    PDFStringBody *s = (PDFStringBody *)o->value.p;
    std::string r = "~s:";
    for (uint32_t i = 0; i < s->length; i++) {
      snprintf(buf, sizeof buf, "%02x", PDFString_bytes(s)[i]);
      r += buf;
    }
    return r;
  }
  case PDFObject_Name: return "/" + std::string((const char *)o->value.p);
  case PDFObject_Indirect: {
    PDFXrefEntry *e = (PDFXrefEntry *)o->value.p;
    int g = (e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed ? 0 : e->generation;
    return std::to_string(e->objectNumber) + " " + std::to_string(g) + " R";
  }
  case PDFObject_UnResolved: return "null";
  case PDFObject_Array: {
    std::string r = "[";
    PDFArrayBody *a = (PDFArrayBody *)o->value.p;
    for (size_t i = 0; a != nullptr && i < a->count; i++)
      r += (i ? "," : "") + canonical(pdf, &PDFArray_elements(a)[i]);
    return r + "]";
  }
  case PDFObject_Dictionary:
  case PDFObject_Stream: {
    std::vector<std::pair<std::string, std::string>> items;
    PDFDictBody *d = PDFObject_dictBody(o);
    for (size_t i = 0; d != nullptr && i < d->count; i++) {
      intptr_t key = PDFDict_entries(d)[i].key;
      // qpdf leaves out what it has undone when it decodes: compare the rest.
      if (o->kind == PDFObject_Stream &&
          (key == PDFName_Length || key == PDFName_Filter || key == PDFName_DecodeParms))
        continue;
      std::string v = canonical(pdf, &PDFDict_entries(d)[i].value);
      if (v != "null") items.push_back({"/" + nameOf(pdf, PDFDict_entries(d)[i].key), v});
    }
    std::sort(items.begin(), items.end());
    std::string r = "{";
    for (size_t i = 0; i < items.size(); i++) r += (i ? "," : "") + items[i].first + ":" + items[i].second;
    return r + "}";
  }
  default: return "?";
  }
}

// Files qpdf reads without a warning: every object we resolve equals qpdf's
// and every stream with the four filters decodes to qpdf's bytes.
TEST(PdfCorpus, ObjectsAndStreamsMatchQpdf) {
  std::string dir = corpusDir();
  if (dir.empty() || !std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  if (system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no qpdf";
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/pdf/tests/pdf_qpdf_compare.py";
  std::string tmp = (std::filesystem::temp_directory_path() / ("pdfcmp." + std::to_string(getpid()))).string();
  int compared = 0, encrypted = 0;
  for (auto &entry : std::filesystem::directory_iterator(dir)) {
    std::string path = entry.path().string();
    if (entry.path().extension() != ".pdf") continue;
    // Files qpdf reads as they are (warnings about hint tables are fine).
    auto readable = [&](const std::string &options) {
      int check = system(("qpdf " + options + " --check '" + path + "' > /dev/null 2>&1").c_str());
      return check == 0 ||
             (WIFEXITED(check) && WEXITSTATUS(check) == 3 &&
              system(("qpdf " + options + " --check '" + path + "' 2>&1 | grep -q damaged").c_str()) != 0);
    };
    if (!readable("") && !readable("--password=view")) continue;
    std::string bytes = readFile(path);
    PDFFile *pdf = nullptr;
    Answers answers{{"view"}};
    if (openWithAnswers(bytes, &answers, &pdf) != 0) continue; // files we refuse are checked elsewhere
    std::string password = answers.asked != 0 ? " view" : "";
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    FILE *list = fopen((tmp + "/objects.txt").c_str(), "w");
    for (PDFXrefSection *s = pdf->xref; s != nullptr; s = s->next)
      for (uint32_t i = 0; i < s->count; i++) {
        PDFXrefEntry *e = &s->entries[i];
        if ((e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Free) continue;
        if (PDFFile_findEntry(pdf, (int32_t)e->objectNumber, (e->typeAndFlags & PDFXref_TypeMask) == 2 ? 0 : e->generation) != e)
          continue; // shadowed by a newer section
        PDFObject *o = nullptr;
        ASSERT_EQ(PDFLookup_Entry(pdf, e, &o), 0) << path << " " << e->objectNumber;
        if (o == nullptr) continue;
        int g = (e->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed ? 0 : e->generation;
        fprintf(list, "%u %d %s\n", e->objectNumber, g, canonical(pdf, o).c_str());
        if (o->kind == PDFObject_Stream) {
          unsigned char *data = nullptr;
          size_t length = 0;
          int derr = PDFStream_asMemory(pdf, o, &data, &length);
          EXPECT_TRUE(derr == 0 || derr == PDF_Error_UnknownFilter) << path << " " << e->objectNumber << ": " << derr;
          if (derr == 0) {
            FILE *f = fopen((tmp + "/" + std::to_string(e->objectNumber) + ".bin").c_str(), "wb");
            if (length != 0) fwrite(data, 1, length, f);
            fclose(f);
          }
          Pal_Mem_free(data);
        }
      }
    fclose(list);
    PDFFile_Close(pdf, nullptr);
    std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' '" + tmp + "'" + password + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string output;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) output += buf;
    int status = pclose(p);
    EXPECT_EQ(status, 0) << path << "\n" << output;
    compared++;
    if (bytes.find("/Encrypt") != std::string::npos) encrypted++;
    if (getenv("PDF_TEST_VERBOSE")) printf("compared %s\n", path.c_str());
  }
  std::filesystem::remove_all(tmp);
  printf("compared %d files with qpdf\n", compared);
  EXPECT_GE(encrypted, 2);
  EXPECT_GT(compared, 10);
}

} // namespace

namespace {

} // namespace

// (A named namespace keeps this file out of the test batches: the engine
// fixture's headers must not be read inside a batch's wrapper.)
namespace pdfsecurity {

// Password requests are confirmation events (kind 4) that the handler
// below answers from a list: a text is accepted with button 1, an empty
// entry cancels (no button).
std::vector<std::string> eventAnswers;
size_t eventsSeen;

void answerPassword(Kelda_Context *, Event *e, void *, int *) {
  ConfirmEvent *c = (ConfirmEvent *)e->payload;
  if (c->kind != 4) return;
  size_t i = eventsSeen++;
  if (i >= eventAnswers.size() || eventAnswers[i].empty()) {
    *c->answer = 0;
    return;
  }
  *c->answer = 1;
  *(char **)c->word[0] = Ustring_strdup(eventAnswers[i].c_str());
}

class PdfSecurity : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    run([this] { ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Confirmation, answerPassword, nullptr), 0); });
  }
  void TearDown() override {
    run([this] { Event_deregisterHandler(ctx->events, Event_Type_Confirmation, answerPassword, nullptr); });
    EngineThreads::TearDown();
  }
  // Opens bytes on a soft thread with the context's events.
  int open(const std::string &bytes, std::vector<std::string> answers, size_t *asked) {
    eventAnswers = std::move(answers);
    eventsSeen = 0;
    int err = -1;
    run([&] {
      PDFFile *pdf = nullptr;
      err = openBytes(bytes, &pdf, ctx);
      PDFFile_Close(pdf, nullptr);
    });
    *asked = eventsSeen;
    return err;
  }
};

TEST_F(PdfSecurity, PasswordRequestsAreAnsweredThroughConfirmationEvents) {
  std::string dir = corpusDir();
  std::string r2 = readFile(dir + "/enc-R2,V1.pdf"), r3 = readFile(dir + "/enc-R3,V2,U=view,O=master.pdf");
  if (r2.empty() || r3.empty()) GTEST_SKIP() << "no corpus";
  struct {
    std::string *bytes;
    std::vector<std::string> answers;
    int expected;
    size_t asked;
  } cases[] = {
      {&r2, {}, 0, 0},                      // the empty user password
      {&r3, {"view"}, 0, 1},                // the user password
      {&r3, {"master"}, 0, 1},              // the owner password
      {&r3, {"wrong", "view"}, 0, 2},       // a wrong password asks again
      {&r3, {"wrong", ""}, PDF_Error_PasswordCancelled, 2},
      {&r3, {"view" + std::string(40, 'x')}, PDF_Error_PasswordCancelled, 2}, // only 32 bytes count
  };
  for (auto &c : cases) {
    size_t asked = 0;
    EXPECT_EQ(open(*c.bytes, c.answers, &asked), c.expected);
    EXPECT_EQ(asked, c.asked);
  }
  std::string v4 = readFile(dir + "/V4.pdf"), badLength = readFile(dir + "/bad-encryption-length.pdf");
  size_t asked = 0;
  EXPECT_EQ(open(v4, {}, &asked), PDF_Error_BadEncryption);
  EXPECT_EQ(open(badLength, {}, &asked), PDF_Error_BadEncryption);
  EXPECT_EQ(asked, 0u);
}

} // namespace pdfsecurity

namespace {

} // namespace

namespace {

TEST(PdfStreams, ContentStreamsJoinWithOneSpace) {
  Built b = buildPdf({catalog, "<< /Length 6 >>\nstream\nq 1 0 \nendstream",
                      "<< /Length 9 /Filter /AHx >>\nstream\n3020636d>\nendstream", "[2 0 R 3 0 R]"});
  PDFFile *pdf = nullptr;
  ASSERT_EQ(openBytes(b.bytes, &pdf), 0);
  int err = 0;
  PDFObject *contents = resolve(pdf, 4, &err);
  ASSERT_EQ(err, 0);
  PDFScanner_seekTo(pdf->scanner, 5);
  PDFContents *c = nullptr;
  EStream *input = nullptr;
  ASSERT_EQ(PDFStream_openContents(pdf, contents, &c, &input), 0);
  // The joined input lexes as one stream, and positions map back to items.
  PDFScanner *sc = nullptr;
  ASSERT_EQ(PDFScanner_create(&sc, input), 0);
  unsigned char all[64];
  size_t want = sizeof all;
  PDFScanner_getBlock(sc, &want, all);
  EXPECT_EQ(std::string((const char *)all, sizeof all - want), "q 1 0  0 cm ");
  int32_t offset = 0, number = 0, generation = 0;
  PDFScanner_seekTo(sc, 9);
  ASSERT_EQ(PDFScanner_container(sc, &offset, &number, &generation), 0);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(offset, 2);
  PDFScanner_destroy(sc);
  PDFStream_closeContents(pdf, c);
  EXPECT_EQ(PDFScanner_pos(pdf->scanner), 5);
  // Null contents give nothing; a number is not contents.
  EXPECT_EQ(PDFStream_openContents(pdf, nullptr, &c, &input), 0);
  EXPECT_EQ(input, nullptr);
  PDFObject num;
  memset(&num, 0, sizeof num);
  num.kind = PDFObject_Number_int;
  EXPECT_EQ(PDFStream_openContents(pdf, &num, &c, &input), PDF_Error_BadStream);
  PDFFile_Close(pdf, nullptr);
}

TEST(PdfStreams, InlineDataEndsAtATerminatorBetweenWhiteSpace) {
  struct {
    std::string input, data;
  } cases[] = {
      {"abc EI Q", "abc "},
      {"aEIb EI\n", "aEIb "},
      {"ab EIx EI", "ab EIx "},
      {"ab E", "ab E"},
      {"ab EI", "ab "},
      {"EI rest", ""},
  };
  for (auto &c : cases) {
    EStream *st = EStream_fromMemory(c.input.data(), c.input.size());
    PDFScanner *sc = nullptr;
    ASSERT_EQ(PDFScanner_create(&sc, st), 0);
    EStream *term = nullptr;
    ASSERT_EQ(EStream_createFromScannerTerm(&term, sc, "EI"), 0);
    unsigned char *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(PDFStream_readAll(term, 1 << 20, &data, &length), 0);
    EXPECT_EQ(std::string((const char *)data, length), c.data) << c.input;
    Pal_Mem_free(data);
    EStream_destroy(term);
    PDFScanner_destroy(sc);
    EStream_destroy(st);
  }
}

} // namespace
