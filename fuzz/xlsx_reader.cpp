// Arbitrary bytes read as a workbook. The first byte chooses what they
// are: 0 a whole package (seeded from the corpus), 1 the workbook part, 2
// the styles part, 3 the shared-strings part, each inside a package this
// harness builds around it with well-formed other parts. The package is
// read as the OOXML agent reads it, on a soft thread. Nothing may read
// outside the input, fail to free what it made, or leave a record behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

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

std::string Rel(const char *id, const char *type, const char *target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/relationships/" + type + "\" Target=\"" + target + "\"/>";
}

std::string Rels(const std::string &body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\">" + body + "</Relationships>";
}

void put16(std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
void put32(std::string &s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// A ZIP of stored members.
std::string Zip(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out, directory;
  for (const auto &m : members) {
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)m.second.data(), (uInt)m.second.size());
    uint32_t offset = (uint32_t)out.size();
    std::string common;
    put16(common, 20), put16(common, 0), put16(common, 0), put16(common, 0), put16(common, 0);
    put32(common, crc), put32(common, (uint32_t)m.second.size()), put32(common, (uint32_t)m.second.size());
    put16(common, (uint32_t)m.first.size()), put16(common, 0);
    put32(out, 0x04034b50);
    out += common + m.first + m.second;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    directory += common;
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0), put32(directory, offset);
    directory += m.first;
  }
  uint32_t start = (uint32_t)out.size();
  out += directory;
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, (uint32_t)members.size()),
      put16(out, (uint32_t)members.size()), put32(out, (uint32_t)directory.size()), put32(out, start), put16(out, 0);
  return out;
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
  return Zip({{"[Content_Types].xml", Types()},
              {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
              {"xl/workbook.xml", workbook},
              {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                  Rel("rId2", "styles", "styles.xml") +
                                                  Rel("rId3", "sharedStrings", "sharedStrings.xml"))},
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
