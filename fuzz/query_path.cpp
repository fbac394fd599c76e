// Decodes arbitrary bytes as a query string and encodes the pairs again,
// then runs the explorer's path-string functions over the same bytes taken
// as a name, a path and a URL text.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url_qstring.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

// Runs the query-string codec and then the path functions purely for crashes and leaks; their
// results are not compared with anything. The engine's allocation count is taken before the first
// call and must be the same at the end, so each engine result is freed on the way. The functions
// that rewrite the text in place come last, after those that read it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 200000) return 0;
  size_t before = Pal_Mem_Test_allocatedBytes();
  Url_QString *qs = nullptr;
  // The input goes in with its length and needs no terminator, unlike the text functions below.
  Url_QString_create((const char *)data, size, &qs);
  Url_QString_NameValue *list = Url_QString_decode(qs);
  Url_QString *again = Url_QString_encode(list);
  Url_QString_NameValue_destroy(list);
  Url_QString_destroy(again);
  Url_QString_destroy(qs);

  // The bytes as a NUL-terminated text with room for one more "/".
  char *text = (char *)malloc(size + 2);
  if (text == nullptr) return 0;
  memcpy(text, data, size);
  // Input may hold zeros of its own, and the text then ends at the first: "a", 0, "b" has length
  // 1.
  text[size] = 0;
  size_t n = 0;
  FilePath_getExtension(text, &n);
  FilePath_getName(text, &n);
  FilePath_getDirectory(text, 0, &n);
  FilePath_getDirectory(text, 1, &n);
  FilePath_getPath(text, &n);
  FilePath_getEnumeration(text, &n);
  // Covers a negative count, zero, and more levels than a short path has.
  for (int levels = -1; levels < 4; levels++) FilePath_upDirectory(text, levels, &n);
  FilePath_compare(text, "file://localhost/a/b");
  FilePath_isParent(text, "/a", nullptr);
  FilePath_isFilenameValid(text);
  int flag = 0;
  FilePath_isDropbox(text, &flag);
  FilePath_isBoxdotnet(text, &flag);
  FilePath_isGoogledocs(text, &flag);
  Pal_Mem_free(FilePath_googleDocsStandardPath(text, "document", text, "id"));
  Pal_Mem_free(FilePath_percentEncode(text, size / 3));
  Pal_Mem_free(FilePath_percentUnencode(text));
  Pal_Mem_free(FilePath_concat(text, text, "x", nullptr));
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((strlen(text) + 1) * sizeof *wide);
  if (wide != nullptr) {
    // The loop runs to strlen inclusive to copy the terminator. The cast keeps byte 0xE9 as 0x00E9
    // where char is signed, instead of 0xFFE9.
    for (size_t i = 0; i <= strlen(text); i++) wide[i] = (uint8_t)text[i];
    Pal_Mem_free(FilePath_percentUnencodeUnicode(wide, nullptr));
    Pal_Mem_free(wide);
  }
  FilePath_normaliseSlash(text);
  FilePath_terminalSlash(text, size % 2);
  free(text);
  // text came from malloc and is not an engine block. Testing for inequality catches a count that
  // fell as well as one that grew.
  if (Pal_Mem_Test_allocatedBytes() != before) {
    fprintf(stderr, "engine memory leaked\n");
    abort();
  }
  return 0;
}
