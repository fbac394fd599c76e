// Feeds arbitrary bytes (made NUL-terminated) to the JSON tree builder and
// destroys whatever tree results.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/cloud/json_parser.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  char *text = (char *)malloc(size + 1);
  if (text == nullptr) return 0;
  memcpy(text, data, size);
  text[size] = 0;
  JSONParser *parser = nullptr;
  if (JSONParser_create(&parser) == 0) {
    StringMap *map = nullptr;
    JSONParser_parse(parser, text, &map);
    StringMap_destroy(&map);
    // A second parse on the same builder after a failure must start clean.
    JSONParser_parse(parser, "{\"a\":[1]}", &map);
    StringMap_destroy(&map);
  }
  JSONParser_destroy(&parser);
  free(text);
  return 0;
}
