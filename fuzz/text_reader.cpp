// Outside bytes as a plain-text document: the sniffers, encoding detection
// and decoding (the first byte picks the settings: default encoding,
// detection on or off, paragraph mode), links and pagination. Each input is
// read twice on a soft thread, in one pass and on demand with every page
// built; both must hold the same text, and engine memory may not grow.
// Seeds: scripts/flagged_fuzz_seeds.py CORPUS OUT text.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "fuzz/fuzz_engine_thread.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/text/da_common.h"
#include "libraries/text/txt_reader.h"

namespace {

const uint8_t *input;
size_t inputLength;
int started;

const char16_t *const Encodings[] = {u"windows-1252", u"UTF-8",     u"UTF-16LE",  u"UTF-16BE", u"Shift_JIS",
                                     u"ISO-2022-JP",  u"EUC-KR",    u"GB2312",    u"Big5",     u"KOI8-R",
                                     u"ISO-8859-1",   u"GB18030",   u"windows-1251", u"unknown"};

// Every text object under obj, in order.
void collect(Edr_Obj obj, std::u16string &out) {
  for (Edr_Obj o = Edr_getGroupData(obj)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      Edr_Text *t = Edr_getTextData(o);
      out.append((const char16_t *)t->chars, (size_t)t->length);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Group) {
      collect(o, out);
    }
  }
}

File *memFile(Kelda_Context *ctx, const uint8_t *data, size_t size) {
  void *copy = Pal_Mem_malloc(size + 1);
  if (copy == nullptr) return nullptr;
  if (size > 0) memcpy(copy, data, size);
  File *f = nullptr;
  if (File_openMemFss(copy, size, 1, File_Mode_Read, &f, nullptr, ctx) != 0) return nullptr;
  return f;
}

// The document's text, or false when the read failed (out of memory and
// the like: nothing to compare).
bool readText(Kelda_Context *ctx, const uint8_t *data, size_t size, bool paged, std::u16string &text) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) != 0) return false;
  doc->pageOnDemand = paged ? 1 : 0;
  bool ok = false;
  File *f = memFile(ctx, data, size);
  if (f != nullptr && DA_Txt_translate(ctx, nullptr, nullptr, f, doc, root) == 0) {
    ok = true;
    Txt_Context *tc = (Txt_Context *)Edr_getAgentContext(doc);
    // The first pass goes on as the page processor has it go on.
    int more = 0;
    if (tc != nullptr) ok = DA_Txt_findPages(doc, INT32_MAX, &more) == 0 && more == 0;
    int pages = tc != nullptr ? tc->pageCount : 1;
    for (int p = 1; p < pages && ok; p++) ok = DA_Txt_translatePage(doc, p) == 0;
    if (tc != nullptr && DA_Txt_translatePage(doc, pages) != Error_BadArgument) abort();
    for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next) collect(s, text);
  }
  DA_Txt_finaliseContext(doc);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return ok;
}

void readInput(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (!started) {
    if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) abort();
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fuzztext");
    started = 1;
    // The first document leaves the engine's lasting tables behind.
    static const uint8_t warm[] = "see http://a.b\n";
    std::u16string ignored;
    readText(ctx, warm, sizeof warm - 1, false, ignored);
    readText(ctx, warm, sizeof warm - 1, true, ignored);
  }
  uint8_t flags = input[0];
  const uint8_t *data = input + 1;
  size_t size = inputLength - 1;
  Pal_Properties_setString(ctx, ctx->properties, "DefaultCharacterSet",
                           (const uint16_t *)Encodings[(flags & 15) % (sizeof Encodings / sizeof Encodings[0])], 0);
  Pal_Properties_setInt(ctx, ctx->properties, "EnableAutoDetect", (flags & 16) == 0, 0);
  Pal_Properties_setInt(ctx, ctx->properties, "OptimiseTextDaForTessalin", (flags & 32) != 0, 0);

  size_t before = Pal_Mem_Test_allocatedBytes();
  (void)DA_Common_isPdfData(nullptr, data, size);
  int text = DA_Common_isTextData(ctx, data, size);
  File *f = memFile(ctx, data, size);
  if (f != nullptr) {
    int score = -1;
    uint32_t type = 0;
    // The agent sniffs the first 1024 bytes as the sniffer does.
    if (DA_Txt_evaluateContent(ctx, nullptr, f, &score, &type) == 0 && size <= 1024 && score != (text ? 50 : 0))
      abort();
    File_close(f);
  }
  std::u16string single, paged;
  bool a = readText(ctx, data, size, false, single);
  bool b = readText(ctx, data, size, true, paged);
  // In paragraph mode a paragraph's closing line feed is dropped, and
  // paragraphs also close at the ends of chunks and pages.
  if (flags & 32) {
    single.erase(std::remove(single.begin(), single.end(), u'\n'), single.end());
    paged.erase(std::remove(paged.begin(), paged.end(), u'\n'), paged.end());
  }
  if (a && b && single != paged) {
    size_t i = 0;
    while (i < single.size() && i < paged.size() && single[i] == paged[i]) i++;
    fprintf(stderr, "one pass %zu units, on demand %zu, first difference at %zu\n", single.size(), paged.size(), i);
    for (size_t k = i > 20 ? i - 20 : 0; k < i + 20; k++)
      fprintf(stderr, "%zu: %04x %04x\n", k, k < single.size() ? single[k] : 0, k < paged.size() ? paged[k] : 0);
    abort();
  }
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzEngineThread_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  input = data;
  inputLength = size;
  FuzzEngineThread_run(readInput, nullptr, "text");
  return 0;
}
