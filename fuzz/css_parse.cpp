// Style text through the CSS declaration parser, the single-value entry and
// back through the text output:
// each input byte is one 16-bit unit. Nothing may read outside the input,
// fail to free what it made, or grow engine memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_output.h"
#include "libraries/styles/edr_style_rule.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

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
  free(text);
  return 0;
}
