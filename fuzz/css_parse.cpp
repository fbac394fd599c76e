// Style text through the CSS declaration parser, the single-value entry and
// back through the text output, then as a whole style sheet of a document
// (its imports resolved against a local base that holds no sheets):
// each input byte is one 16-bit unit. Nothing may read outside the input,
// fail to free what it made, or grow engine memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_output.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_sheet.h"
#include "libraries/strings/text/ustrdict.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = Cde_initialise(KeldaTest_context(), nullptr, 0);
  return err;
}

namespace {

// The text as a style sheet of a fresh document.
void parseSheet(const uint16_t *text, size_t size) {
  Kelda_Context *ctx = KeldaTest_context();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) != 0) return;
  Edr_StyleSheet *sheet = nullptr;
  Url *base = Url_createFromUtf8("file:///fuzz/sheets/main.css");
  if (Edr_setStringDictionary(doc, Ustrdict_create(nullptr)) == 0 && Edr_StyleSheet_create(ctx, 2, &sheet) == 0) {
    css_parse(ctx, doc, base, text, (long)size, sheet, nullptr, nullptr);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r))
      Pal_Mem_free(Css_EdrStyleRule_convertAll(r));
    Edr_StyleSheet_destroy(sheet);
  }
  Url_destroy(base);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  uint16_t *text = (uint16_t *)malloc((size + 1) * sizeof(uint16_t));
  if (text == nullptr) return 0;
  for (size_t i = 0; i < size; i++) text[i] = data[i];
  text[size] = 0;
  size_t before = Pal_Mem_Test_allocatedBytes();
  Edr_StyleRule *rule = nullptr;
  if (Edr_StyleRule_create(&rule) == 0) {
    css_parseline(nullptr, text, (long)size, rule);
    // What was parsed goes back to text and is parsed again.
    uint16_t *css = Css_EdrStyleRule_convertAll(rule);
    if (css != nullptr) {
      Edr_StyleRule *again = nullptr;
      if (Edr_StyleRule_create(&again) == 0) {
        css_parseline(nullptr, css, -1, again);
        Edr_StyleRule_destroy(again);
      }
      Pal_Mem_free(css);
    }
    // The first word as a property name, the rest as its value.
    size_t split = 0;
    while (split < size && text[split] != ':') split++;
    int changed = 0;
    if (split < size)
      Css_EdrStyleRule_setProperty(nullptr, rule, text, split, text + split + 1, size - split - 1, &changed);
    Edr_StyleRule_destroy(rule);
  }
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  // A document may leave lasting tables behind on its first use: the first
  // input sets the baseline of what a sheet parse leaves.
  static size_t baseline = 0;
  parseSheet(text, size);
  size_t after = Pal_Mem_Test_allocatedBytes();
  if (baseline == 0) baseline = after;
  if (after > baseline) abort();
  free(text);
  return 0;
}
