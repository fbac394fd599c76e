// Small documents the whole-system tests make (see made_documents.h).
#include "tests/made_documents.h"

#include <stdint.h>
#include <stdio.h>

namespace {

// Works bit by bit over the reflected CRC-32 polynomial, which ZIP members and PNG chunks share.
// The register starts as all ones and is inverted at the end, so empty data gives 0. Reading bytes
// as unsigned char keeps values above 0x7F from being sign-extended into the upper bits.
uint32_t crc32(const std::string &data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    c ^= b;
    // When the low bit is 1, 0u - 1 is all ones and lets the polynomial through; when it is 0, the
    // mask is 0 and the step is a plain shift.
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

} // namespace

// Local headers and data go straight to out while the matching directory entries gather in
// central, which is appended once all the offsets are known. Name lengths and the member count get
// 16 bits, sizes and offsets 32, so the input has to stay within those ranges. Duplicate names are
// not detected.
std::string MadeDocuments_zip(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out, central;
  auto u16 = [](std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); };
  auto u32 = [&](std::string &s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const auto &[name, data] : members) {
    // The offset is taken before the local header is written, because the directory entry must
    // point at that header. After a first member named "a" with 3 bytes of data, the second starts
    // at 30 + 1 + 3 = 34.
    uint32_t offset = (uint32_t)out.size(), crc = crc32(data), n = (uint32_t)data.size();
    // Method 0 means stored. The date 0x21 packs month 1 (1 << 5) and day 1; a plain zero would
    // mean month 0 and day 0, which is no calendar date.
    u32(out, 0x04034B50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
    // Compressed and plain size are both n because the data is stored as it is. The last zero says
    // that no extra field stands between name and data.
    u32(out, crc), u32(out, n), u32(out, n), u16(out, (uint32_t)name.size()), u16(out, 0);
    out += name + data;
    // The directory entry repeats the local header's fields and must agree with them. It adds a
    // second version field, zeros for comment, disk and attributes, and the offset of the local
    // header.
    u32(central, 0x02014B50), u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0x21), u32(central, crc), u32(central, n), u32(central, n);
    u16(central, (uint32_t)name.size()), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
    u32(central, 0), u32(central, offset);
    central += name;
  }
  uint32_t at = (uint32_t)out.size();
  out += central;
  // The end record is what a reader finds first, from the back of the archive. It gives the entry
  // count twice (this disk and in total), then the size and start of the directory.
  u32(out, 0x06054B50), u16(out, 0), u16(out, 0), u16(out, (uint32_t)members.size());
  u16(out, (uint32_t)members.size()), u32(out, (uint32_t)central.size()), u32(out, at), u16(out, 0);
  return out;
}

// Both arguments are pasted in unescaped, so they must be well-formed XML with text already
// escaped. The w prefix is the one declared on the root; other prefixes need their own
// declaration. The main part has no relationships part, so the body cannot refer to other parts by
// relationship id.
std::string MadeDocuments_wordPackage(const std::string &bodyXml, const std::string &headXml) {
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
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
            headXml + "<w:body>" + bodyXml + "</w:body></w:document>"}});
}

// Each sheet adds an entry to three growing texts (content types, workbook, workbook
// relationships) and one part of its own. The three stay unclosed until the member list is built
// after the loop. Names and texts are inserted unescaped, so characters special to XML must
// already be escaped.
std::string MadeDocuments_sheetPackage(const std::vector<MadeDocuments_Sheet> &sheets) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string book = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                     "\"><sheets>";
  std::string bookRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<std::pair<std::string, std::string>> parts;
  static const char *const States[3] = {"", " state=\"hidden\"", " state=\"veryHidden\""};
  for (size_t i = 0; i < sheets.size(); i++) {
    // One number, counted from 1, ties a sheet together: the second gets sheetId 2, rId2 and
    // worksheets/sheet2.xml. The path is kept relative to xl/, as the relationship target needs
    // it; the content type and the member name add their own prefix.
    std::string n = std::to_string(i + 1), part = "worksheets/sheet" + n + ".xml";
    const MadeDocuments_Sheet &s = sheets[i];
    types += "<Override PartName=\"/xl/" + part +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    // The remainder maps 0, 1 and 2 to themselves and wraps 3 back to visible. The r:id here must
    // match the Id written to bookRels for the same sheet.
    book += "<sheet name=\"" + s.name + "\" sheetId=\"" + n + "\"" + States[s.visibility % 3] + " r:id=\"rId" + n +
            "\"/>";
    bookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"" + part + "\"/>";
    // An inline string keeps the text in the cell itself, so the package needs no shared strings
    // part.
    parts.push_back({"xl/" + part, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + s.text +
                                       "</t></is></c></row></sheetData></worksheet>"});
  }
  std::vector<std::pair<std::string, std::string>> members = {
      {"[Content_Types].xml", types + "</Types>"},
      {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                      "Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", book + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", bookRels + "</Relationships>"}};
  members.insert(members.end(), parts.begin(), parts.end());
  return MadeDocuments_zip(members);
}

namespace {

void le16(std::string &s, uint32_t v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
void le32(std::string &s, uint32_t v) { le16(s, v & 0xFFFF), le16(s, v >> 16); }

// The header is 4 bytes, type then body length, and the code that patches sheet positions relies
// on that size. No continuation records are written, so a body has to fit in a single record.
void biffRecord(std::string &s, uint16_t type, const std::string &body) {
  le16(s, type);
  le16(s, (uint32_t)body.size());
  s += body;
}

// A beginning-of-substream record of BIFF8: workbook globals (5) or a
// worksheet (0x10).
std::string biffBof(uint16_t type) {
  // The body is 16 bytes: the BIFF8 version, the substream type, and zeros for the build and
  // history fields.
  std::string b;
  le16(b, 0x0600), le16(b, type), le32(b, 0), le32(b, 0), le32(b, 0);
  return b;
}

// A compound file of 512-byte sectors holding one stream of at least 4096
// bytes (so that it lies in sectors of its own, not in the mini stream):
// sector 0 the allocation table, 1 the directory, 2 on the stream.
std::string compoundFile(const std::string &name, std::string stream) {
  // The header sets 4096 as the mini stream cutoff, so a reader would look for a shorter stream in
  // a mini stream, and this file has none. The padding counts as part of the stream's size in the
  // directory.
  if (stream.size() < 4096) stream.resize(4096, '\0');
  // Rounds up to whole sectors: 5000 bytes become 10 sectors, or 5120 bytes, while 4096 stay at 8
  // sectors.
  stream.resize((stream.size() + 511) / 512 * 512, '\0');
  // Free does double duty: it marks unused sectors in the allocation table and means "no entry" in
  // the directory's sibling and child links.
  const uint32_t Free = 0xFFFFFFFFu, End = 0xFFFFFFFEu, FatSector = 0xFFFFFFFDu;
  // The single allocation sector has 128 entries, two of them taken by the table itself and the
  // directory. The stream therefore has to fit in 126 sectors, or 64512 bytes.
  uint32_t sectors = (uint32_t)(stream.size() / 512);
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header.append(16, '\0');                           // class id
  le16(header, 0x3E), le16(header, 3);               // minor and major version
  // The shift 9 gives 1 << 9 = 512, the sector size used throughout this function, and 6 gives
  // mini sectors of 64 bytes.
  le16(header, 0xFFFE), le16(header, 9), le16(header, 6); // byte order, sector and mini sector shifts
  header.append(6, '\0');
  // Major version 3 requires the directory sector count to be 0, even though one directory sector
  // exists.
  le32(header, 0), le32(header, 1), le32(header, 1); // directory sectors, FAT sectors, first directory sector
  le32(header, 0), le32(header, 4096);               // transaction, mini stream cutoff
  le32(header, End), le32(header, 0), le32(header, End), le32(header, 0); // no mini FAT, no DIFAT
  // This is the first of the 109 table slots that end the header; the loop below marks the others
  // free and brings the header to exactly 512 bytes.
  le32(header, 0);                                   // the first FAT sector
  while (header.size() < 512) le32(header, Free);
  std::string fat;
  le32(fat, FatSector), le32(fat, End);
  // Stream sector i is file sector 2 + i, so its entry names 3 + i as the next one. With 8
  // sectors, entries 2 to 8 point to 3 to 9, and entry 9 ends the chain.
  for (uint32_t i = 0; i < sectors; i++) le32(fat, i + 1 < sectors ? 3 + i : End);
  while (fat.size() < 512) le32(fat, Free);
  // Builds one 128-byte directory entry, four of which fill the sector. The name field is 64 bytes
  // including its terminator, so a name may have at most 31 UTF-16 units.
  auto entry = [&](const std::u16string &n, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string e;
    for (char16_t c : n) le16(e, c);
    e.append(64 - e.size(), '\0');
    // The length is in bytes and counts the terminator: "Workbook" gives (8 + 1) * 2 = 18. An
    // unused entry has length 0.
    le16(e, n.empty() ? 0 : (uint32_t)(n.size() + 1) * 2);
    e += (char)type, e += (char)1; // black
    le32(e, Free), le32(e, Free), le32(e, child);
    e.append(16 + 4 + 16, '\0'); // class id, state bits, times
    le32(e, start), le32(e, size), le32(e, 0);
    return e;
  };
  // Widens character by character, which is right for ASCII names.
  std::u16string wide(name.begin(), name.end());
  // The root's child 1 is the index of the stream entry, so the order of these two matters. The
  // root has no mini stream, hence its End start and size 0; the stream starts at sector 2, just
  // after the directory.
  std::string directory = entry(u"Root Entry", 5, 1, End, 0) + entry(wide, 2, Free, 2, (uint32_t)stream.size());
  while (directory.size() < 512) directory += entry(u"", 0, Free, 0, 0);
  // The header takes the first 512 bytes, so sector k begins at 512 * (k + 1). The order here has
  // to match the sector numbers used in the header, table and directory.
  return header + fat + directory + stream;
}

} // namespace

// Sheet records in the globals must hold the positions of substreams that come later. They are
// therefore written with a zero position first and patched once the globals have their final size.
std::string MadeDocuments_binaryWorkbook(const std::vector<MadeDocuments_Sheet> &sheets) {
  std::string globals, substreams;
  biffRecord(globals, 0x0809, biffBof(5));
  // One font, 10 points, and the 16 cell formats every workbook has (15
  // styles, then the cells' own, 15), all in that font.
  std::string font;
  // The height is in twentieths of a point, so 200 is 10 points; 0x7FFF is the automatic colour
  // and 400 the normal weight. The final four zero bytes are underline, family, character set and
  // a reserved byte.
  le16(font, 200), le16(font, 0), le16(font, 0x7FFF), le16(font, 400), le16(font, 0), le32(font, 0);
  // The 5 is the length of "Arial" and has to change with the name; the 0 marks 8-bit characters.
  font += (char)5, font += (char)0, font += "Arial";
  biffRecord(globals, 0x0031, font);
  for (int i = 0; i < 16; i++) {
    std::string xf;
    // 0xFFF5 sets the style bit and a parent of 0xFFF, meaning none. 0x0001 is a locked cell
    // format whose parent is style 0.
    le16(xf, 0), le16(xf, 0), le16(xf, i < 15 ? 0xFFF5 : 0x0001); // font, format, style or cell
    le16(xf, 0x20), le32(xf, 0), le32(xf, 0), le16(xf, 0), le16(xf, 0x20C0); // bottom aligned, no borders
    biffRecord(globals, 0x00E0, xf);
  }
  std::vector<size_t> offsets; // where each sheet record's stream position goes
  for (const MadeDocuments_Sheet &s : sheets) {
    std::string body;
    le32(body, 0); // the sheet's position, set below
    body += (char)(s.visibility & 3), body += (char)0; // visibility, worksheet
    // The length field is a single byte that counts characters, so names must be short and, as
    // they are stored 8 bits a character, plain ASCII.
    body += (char)s.name.size(), body += (char)0;       // an 8-bit name
    body += s.name;
    // Taken before the record is appended: the 4 skips its type and length, so the offset lands on
    // the position field that opens the body.
    offsets.push_back(globals.size() + 4);
    biffRecord(globals, 0x0085, body);
  }
  biffRecord(globals, 0x000A, "");
  for (size_t i = 0; i < sheets.size(); i++) {
    // Positions count from the start of the stream, where the globals come first. A sheet with
    // text "Hi" takes 20 + 15 + 4 = 39 bytes, so the next one starts 39 bytes later.
    uint32_t at = (uint32_t)(globals.size() + substreams.size());
    // Overwrites the four placeholder bytes in place, low byte first. The globals keep their
    // length, so positions already computed stay valid.
    for (int k = 0; k < 4; k++) globals[offsets[i] + k] = (char)(at >> (8 * k) & 0xFF);
    biffRecord(substreams, 0x0809, biffBof(0x10));
    std::string label; // A1: row 0, column 0, format 15, an 8-bit string
    // Format 15 is the last one written above, the cell format rather than a style. The text sits
    // in the record itself, so no shared string table is needed.
    le16(label, 0), le16(label, 0), le16(label, 15), le16(label, (uint32_t)sheets[i].text.size());
    label += (char)0;
    label += sheets[i].text;
    biffRecord(substreams, 0x0204, label);
    biffRecord(substreams, 0x000A, "");
  }
  return compoundFile("Workbook", globals + substreams);
}

// A reader goes from the package relationships to the presentation, then to master and slide, and
// from the slide to its layout. Names in overrides begin with a slash ("/ppt/..."), while member
// names in parts do not. Ids in slideRelsXml must avoid rId1, which the layout uses.
std::string MadeDocuments_presentationPackage(const std::string &slideTreeXml, const std::string &slideRelsXml,
                                              const std::vector<std::pair<std::string, std::string>> &parts,
                                              const std::vector<std::pair<std::string, std::string>> &overrides) {
  const std::string ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ct = "application/vnd.openxmlformats-officedocument.";
  auto rels = [&](const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           body + "</Relationships>";
  };
  auto relationship = [&](const std::string &id, const std::string &type, const std::string &target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
  };
  // Master, layout and slide share this skeleton. The group's own properties must come before the
  // shapes, and the group takes id 1, so shapes passed in should use other ids.
  auto tree = [&](const std::string &root, const std::string &shapes, const std::string &after) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " " + ns +
           "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           shapes + "</p:spTree></p:cSld>" + after + "</" + root + ">";
  };
  std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                      "Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  const std::vector<std::pair<std::string, std::string>> own = {
      {"/ppt/presentation.xml", ct + "presentationml.presentation.main+xml"},
      {"/ppt/slideMasters/slideMaster1.xml", ct + "presentationml.slideMaster+xml"},
      {"/ppt/slideLayouts/slideLayout1.xml", ct + "presentationml.slideLayout+xml"},
      {"/ppt/slides/slide1.xml", ct + "presentationml.slide+xml"},
      {"/ppt/theme/theme1.xml", ct + "theme+xml"}};
  for (const auto &o : own) types += "<Override PartName=\"" + o.first + "\" ContentType=\"" + o.second + "\"/>";
  for (const auto &o : overrides) types += "<Override PartName=\"" + o.first + "\" ContentType=\"" + o.second + "\"/>";
  types += "</Types>";
  // The twelve colour slots are the ones the master's colour map refers to by name.
  const std::string theme =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a:theme " + ns +
      " name=\"T\"><a:themeElements><a:clrScheme name=\"S\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1>"
      "<a:srgbClr val=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr "
      "val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr "
      "val=\"C0504D\"/></a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr "
      "val=\"8064A2\"/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr "
      "val=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr "
      "val=\"800080\"/></a:folHlink></a:clrScheme><a:fontScheme name=\"F\"><a:majorFont><a:latin "
      "typeface=\"Liberation Sans\"/></a:majorFont><a:minorFont><a:latin typeface=\"Liberation Sans\"/>"
      "</a:minorFont></a:fontScheme><a:fmtScheme name=\"M\"/></a:themeElements></a:theme>";
  // Master and layout ids share one range that starts at 2147483648 and must differ; slide ids
  // start at 256. The slide size is in units of 914400 to the inch, so 9144000 by 6858000 is 10 by
  // 7.5 inches.
  std::vector<std::pair<std::string, std::string>> members = {
      {"[Content_Types].xml", types},
      {"_rels/.rels", rels(relationship("rId1", "officeDocument", "ppt/presentation.xml"))},
      {"ppt/presentation.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation " + ns +
           "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>"
           "<p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
           "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels",
       rels(relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
            relationship("rId2", "slide", "slides/slide1.xml") + relationship("rId3", "theme", "theme/theme1.xml"))},
      {"ppt/theme/theme1.xml", theme},
      {"ppt/slideMasters/slideMaster1.xml",
       tree("p:sldMaster", "",
            "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
            "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
            "folHlink=\"folHlink\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
            "</p:sldLayoutIdLst>")},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
       rels(relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
            relationship("rId2", "theme", "../theme/theme1.xml"))},
      {"ppt/slideLayouts/slideLayout1.xml", tree("p:sldLayout", "", "")},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       rels(relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))},
      {"ppt/slides/slide1.xml", tree("p:sld", slideTreeXml, "")},
      {"ppt/slides/_rels/slide1.xml.rels",
       rels(relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + slideRelsXml)},
  };
  members.insert(members.end(), parts.begin(), parts.end());
  return MadeDocuments_zip(members);
}

// Expects at least width * height * 3 bytes in rgb. The pixels pass through three layers: filtered
// rows, a zlib stream of stored blocks, and PNG chunks.
std::string MadeDocuments_png(int width, int height, const std::string &rgb) {
  auto be32 = [](std::string &s, uint32_t v) {
    for (int i = 3; i >= 0; i--) s += (char)(v >> (8 * i) & 0xFF);
  };
  // The length counts the data alone, while the checksum covers the type and the data; that is why
  // the two are joined before crc32.
  auto chunk = [&](std::string &out, const char *type, const std::string &data) {
    be32(out, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, crc32(body));
  };
  std::string raw;
  // Each row starts with filter byte 0, meaning unfiltered. A 2 x 2 image takes its rows from
  // offsets 0 and 6 and gives 2 * (1 + 6) = 14 raw bytes.
  for (int y = 0; y < height; y++) raw += '\0' + rgb.substr((size_t)y * width * 3, (size_t)width * 3);
  std::string z = "\x78\x01";
  // A stored block has a 16-bit length, so 70000 raw bytes split into 65535 and 4465. The test for
  // at == 0 lets empty data still produce the one final block that deflate requires.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    bool last = at + n >= raw.size();
    z += (char)(last ? 1 : 0);
    // The length is followed by its complement, both low byte first: 14 bytes give 0E 00 F1 FF.
    z += (char)(n & 0xFF), z += (char)(n >> 8), z += (char)(~n & 0xFF), z += (char)(~n >> 8 & 0xFF);
    z += raw.substr(at, n);
    at += n;
    // Needed for empty data, where at stays 0 and the loop condition would hold forever.
    if (last) break;
  }
  // Adler-32 of the uncompressed rows, filter bytes included, which closes the zlib stream. It is
  // written high byte first, unlike the block lengths.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  be32(z, b << 16 | a);
  std::string header;
  be32(header, (uint32_t)width), be32(header, (uint32_t)height);
  // The explicit length 5 keeps the zero bytes, at which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

std::string MadeDocuments_pdf(const std::vector<std::string> &pageTexts) {
  const size_t n = pageTexts.size();
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its contents
  // for each text.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (size_t i = 0; i < n; i++) {
    // Each text takes two consecutive numbers: the first gets page 4 and contents 5, the second 6
    // and 7. The numbers must match the positions in objects, so the two pushes below have to stay
    // in this order.
    size_t page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    // The text goes into a PDF literal string as it is, so backslashes and unbalanced parentheses
    // must already be escaped. Coordinates run from the bottom left, which puts the baseline at
    // 650 near the top of the 792-point page.
    std::string stream = "BT /F1 72 Tf 72 650 Td (" + pageTexts[i] + ") Tj ET";
    // The length covers the stream bytes alone, without the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  // Fills the slot reserved for object 2, now that the page numbers are known. No texts give an
  // empty page list with count 0.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
  return MadeDocuments_pdfObjects(objects);
}

std::string MadeDocuments_pdfObjects(const std::vector<std::string> &objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    // Recorded before the object is written, so it points at its number; object 1 starts at 9,
    // right after the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The count is one more than the objects because entry 0, the head of the free list, comes
  // first.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // The format requires entries of exactly 20 bytes, and the space before the line break is part
    // of that count. Readers find an entry by multiplying, so the width must not change.
    snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}
