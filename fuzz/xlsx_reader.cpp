// Arbitrary bytes read as a workbook. The first byte chooses what they
// are: 0 a whole package (seeded from the corpus), 1 the workbook part, 2
// the styles part, 3 the shared-strings part, each inside a package this
// harness builds around it with well-formed other parts. The package is
// read as the OOXML agent reads it, on a soft thread. Nothing may read
// outside the input, fail to free what it made, or leave a record behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_ooxml.h"
#include "libraries/spreadsheetml/spreadsheetml.h"

namespace {

const char *const Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string Types() {
  return "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
}

std::string Package(int which, const std::string &part) {
  std::string workbook = std::string("<?xml version=\"1.0\"?><workbook ") + Ns +
                         "><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                         "<definedName name=\"n\">a!$A$1</definedName></definedNames></workbook>";
  std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet ") + Ns +
                       "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                       "<cellXfs count=\"1\"><xf/></cellXfs></styleSheet>";
  std::string sst = std::string("<?xml version=\"1.0\"?><sst ") + Ns + "><si><t>x</t></si></sst>";
  if (which == 1) workbook = part;
  if (which == 2) styles = part;
  if (which == 3) sst = part;
  return FuzzOoxml_zip({{"[Content_Types].xml", Types()},
              {"_rels/.rels", FuzzOoxml_rels(FuzzOoxml_rel("rId1", "officeDocument", "xl/workbook.xml"))},
              {"xl/workbook.xml", workbook},
              {"xl/_rels/workbook.xml.rels", FuzzOoxml_rels(FuzzOoxml_rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                  FuzzOoxml_rel("rId2", "styles", "styles.xml") +
                                                  FuzzOoxml_rel("rId3", "sharedStrings", "sharedStrings.xml"))},
              {"xl/styles.xml", styles},
              {"xl/sharedStrings.xml", sst}});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzOoxml_initialise("kelda-xlsx-fuzz-"); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int which = data[0] % 4;
  std::string bytes((const char *)data + 1, size - 1);
  if (which != 0) bytes = Package(which, bytes);
  FuzzOoxml_run(bytes, "f.xlsx", Spreadsheetml_translateDoc);
  return 0;
}
