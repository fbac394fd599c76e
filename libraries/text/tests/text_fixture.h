// Helpers of the text-reader tests: the whole engine started as the host
// starts it, files in memory, the document's text read back, and iconv as
// the reference decoder.
#pragma once

#include <iconv.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/platform/memory/pal_mem.h"

// The engine through its own start list (agents, file services, code
// pages, properties, events, images) on soft threads, and stopped again.
class WholeEngineTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] {
      ASSERT_EQ(KeldaTest_startWholeEngine(ctx, Fs_Systems_registerLegacy, (const uint16_t *)u"file:///none/"), 0);
    });
  }
  void TearDown() override {
    run([this] { KeldaTest_stopWholeEngine(ctx, Fs_Systems_registerLegacy); });
    EngineThreads::TearDown();
  }
};

namespace texttest {

inline std::string readFile(const std::filesystem::path &p) { return KeldaTest_readFile(p); }

// A memory file holding a copy of bytes.
inline File *memFile(Kelda_Context *ctx, const std::string &bytes) {
  void *copy = Pal_Mem_malloc(bytes.size() + 1);
  memcpy(copy, bytes.data(), bytes.size());
  File *f = nullptr;
  EXPECT_EQ(File_openMemFss(copy, bytes.size(), 1, File_Mode_Read, &f, nullptr, ctx), 0);
  return f;
}

inline int32_t firstStyle(Edr_Obj group) {
  int32_t sOne[2];
  const int32_t *s = Edr_Group_styleNames(Edr_getGroupData(group), sOne);
  return s != nullptr ? s[0] : 0;
}

// Everything a section holds as text, in order; link groups (style 2)
// are written as [link] around their text, paragraph groups end with |.
inline void collect(Edr_Obj obj, std::u16string &out, bool marks) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      out.append((const char16_t *)t->chars, (size_t)t->length);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      bool link = marks && firstStyle(o) == 2;
      if (link) out += u"[";
      collect(o, out, marks);
      if (link) out += u"]";
      if (marks && firstStyle(o) == 3) out += u"|";
    }
  }
}

inline std::u16string sectionText(Edr *doc, int n, bool marks = false) {
  std::u16string out;
  int i = 0;
  for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next, i++)
    if (i == n) collect(s, out, marks);
  return out;
}

inline int sectionCount(Edr *doc) {
  int n = 0;
  for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next) n++;
  return n;
}

// bytes decoded by iconv from the named encoding into UTF-16LE; false when
// iconv does not know it or the bytes do not decode.
inline bool iconvDecode(const std::string &bytes, const char *encoding, std::u16string &out) {
  iconv_t cd = iconv_open("UTF-16LE", encoding);
  if (cd == (iconv_t)-1) return false;
  std::string in = bytes, result(bytes.size() * 4 + 16, '\0');
  char *src = in.data(), *dst = result.data();
  size_t left = in.size(), room = result.size();
  bool ok = true;
  while (left > 0) {
    if (iconv(cd, &src, &left, &dst, &room) == (size_t)-1) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return false;
  size_t n = (result.size() - room) / 2;
  out.assign((const char16_t *)result.data(), n);
  return true;
}

// What the reader does to decoded text on its way into the document: the
// first space of a line becomes a no-break space, NUL a no-break space at a
// line start and a space elsewhere; the document stores CR and CR LF as LF.
inline std::u16string asStored(const std::u16string &s) {
  std::u16string t;
  bool lineStart = true;
  for (char16_t u : s) {
    if (u == 0) {
      u = lineStart ? u'\u00A0' : u' ';
      lineStart = false;
    } else if (u == u' ' && lineStart) {
      u = u'\u00A0';
      lineStart = false;
    } else {
      lineStart = u == u'\r' || u == u'\n';
    }
    t += u;
  }
  std::u16string r;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == u'\r') {
      r += u'\n';
      if (i + 1 < t.size() && t[i + 1] == u'\n') i++;
    } else {
      r += t[i];
    }
  }
  return r;
}

} // namespace texttest
