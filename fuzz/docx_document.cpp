// Arbitrary bytes as a .docx package: the OOXML context is made as the
// OOXML agent makes it and the package translated into a new document, on
// a soft thread as the engine runs it. The package layer reads real files,
// so each input is written to a private folder first. Nothing may read
// outside the input, fail to free what it made, or leave a record behind.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_ooxml.h"
#include "libraries/ooxml/wordml/document_reader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzOoxml_initialise("kelda-docx-fuzz-"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzOoxml_run(std::string((const char *)data, size), "f.docx", Wordml_translateDoc);
  return 0;
}
