// Small documents the whole-system tests make (see made_documents.h).
#include "tests/made_documents.h"

#include <stdint.h>

namespace {

uint32_t crc32(const std::string &data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

} // namespace

std::string MadeDocuments_zip(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out, central;
  auto u16 = [](std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); };
  auto u32 = [&](std::string &s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const auto &[name, data] : members) {
    uint32_t offset = (uint32_t)out.size(), crc = crc32(data), n = (uint32_t)data.size();
    u32(out, 0x04034B50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    u32(out, crc), u32(out, n), u32(out, n), u16(out, (uint32_t)name.size()), u16(out, 0);
    out += name + data;
    u32(central, 0x02014B50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, n), u32(central, n);
    u16(central, (uint32_t)name.size()), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += name;
  }
  uint32_t at = (uint32_t)out.size();
  out += central;
  u32(out, 0x06054B50), u16(out, 0), u16(out, 0), u16(out, (uint32_t)members.size());
  u16(out, (uint32_t)members.size()), u32(out, (uint32_t)central.size()), u32(out, at), u16(out, 0);
  return out;
}

std::string MadeDocuments_wordPackage(const std::string &bodyXml) {
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
            bodyXml + "</w:body></w:document>"}});
}
