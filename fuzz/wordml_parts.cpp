// The input as the styles, numbering, settings and theme parts of a package
// the harness builds (one stored ZIP holding the bytes four times): each
// part is read, then every style resolves with its numbering and converts,
// and every list level writes its number.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <string>

#include "fuzz/fuzz_block.h"
#include "libraries/files/file.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/styles/edr_style_rule.h"

// Wraps the input in a small in-memory package and runs the WordprocessingML part readers and
// style resolution on it. storedZip writes the archive, FuzzBlock gives it a URL, and the file and
// package layers open it for readParts. There one Wordml_Context is filled step by step, with
// settings set before the other parts are read and styles set before numbering. The resulting
// objects are then used together by the style and list loops and destroyed at the end. Since the
// parts share the same bytes, an input usually suits one reader and tests how the others treat a
// foreign root element.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

namespace {

// Appends the low byte first, as ZIP fields require, and drops anything above 16 bits.
void put16(std::string &s, uint32_t v) {
  s += (char)(v & 0xFF);
  s += (char)(v >> 8 & 0xFF);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A stored (uncompressed) ZIP archive of the named members.
const char kContentTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Member 0 holds the content types, the others the input.
std::string storedZip(const char *const *names, int count, const uint8_t *input, size_t inputSize) {
  // Local records go straight into zip while the matching central directory records collect in
  // central, which is appended once the member offsets are known.
  std::string zip, central;
  for (int i = 0; i < count; i++) {
    const uint8_t *data = i == 0 ? (const uint8_t *)kContentTypes : input;
    // The array's terminating NUL is left out, as it would otherwise become part of the XML.
    size_t size = i == 0 ? sizeof kContentTypes - 1 : inputSize;
    uint32_t crc = (uint32_t)crc32(0L, data, (uInt)size);
    // Taken before the local header is written, because the central record must point at that
    // header and not at the data.
    uint32_t offset = (uint32_t)zip.size();
    size_t n = strlen(names[i]);
    put32(zip, 0x04034b50);
    put16(zip, 20), put16(zip, 0), put16(zip, 0), put16(zip, 0), put16(zip, 0);
    // Nothing is compressed, so the packed and unpacked sizes are equal.
    put32(zip, crc), put32(zip, (uint32_t)size), put32(zip, (uint32_t)size);
    put16(zip, (uint32_t)n), put16(zip, 0);
    zip += names[i];
    zip.append((const char *)data, size);
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, crc), put32(central, (uint32_t)size), put32(central, (uint32_t)size);
    put16(central, (uint32_t)n), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, 0), put32(central, offset);
    central += names[i];
  }
  // The end record needs the central directory's start, so it is read before central is appended;
  // its size is still available from central afterwards.
  uint32_t at = (uint32_t)zip.size();
  zip += central;
  put32(zip, 0x06054b50);
  put16(zip, 0), put16(zip, 0), put16(zip, (uint32_t)count), put16(zip, (uint32_t)count);
  put32(zip, (uint32_t)central.size()), put32(zip, at), put16(zip, 0);
  return zip;
}

// Returns null when the part cannot be opened. Names carry a leading slash here, whereas the ZIP
// members are stored without one.
Opc_Part *open(Opc *package, const char *name) {
  uint16_t *wide = ustrdupchar(name);
  Opc_Part *part = nullptr;
  if (wide == nullptr || Opc_Part_open(package, wide, &part) != 0) part = nullptr;
  Pal_Mem_free(wide);
  return part;
}

void readParts(Kelda_Context *ctx, Opc *package) {
  Ooxml_Context ooxml = {};
  for (int i = 0; i < Ooxml_Slot_Count; i++) ooxml.names[i] = Ooxml_nameTables[i];
  Wordml_Context wc = {};
  wc.context = ctx;
  wc.ooxml = &ooxml;
  Settings *settings = nullptr;
  Theme *theme = nullptr;
  Styles *styles = nullptr;
  Numbering *numbering = nullptr;
  Opc_Part *part = open(package, "/word/settings.xml");
  if (part != nullptr) Settings_createFromPart(&wc, part, &settings), Opc_Part_close(part);
  // A missing or unreadable settings part is replaced by default settings, so the context has a
  // settings object for the later readers unless creation fails too.
  if (settings == nullptr) Settings_create(&settings);
  wc.settings = settings;
  if ((part = open(package, "/word/theme/theme1.xml")) != nullptr) Theme_createFromPart(&wc, part, &theme), Opc_Part_close(part);
  if ((part = open(package, "/word/styles.xml")) != nullptr) Styles_createFromPart(&wc, part, &styles), Opc_Part_close(part);
  wc.styles = styles;
  if ((part = open(package, "/word/numbering.xml")) != nullptr)
    Numbering_createFromPart(&wc, part, &numbering), Opc_Part_close(part);
  // Caps the work at 256 styles. Properties are initialised and finalised within each turn, so no
  // style inherits from the one before.
  for (int32_t i = 0; styles != nullptr && i < styles->count && i < 256; i++) {
    StyleDefinition *d = styles->definitions[i];
    ParagraphPr p;
    ParagraphPr_initialise(nullptr, &p);
    RunPr r;
    RunPr_initialise(&r);
    // The same id is set as paragraph style and run style whatever kind of style it is, which also
    // exercises lookups of the wrong kind.
    if (d->styleId != nullptr) ParagraphPr_setPStyle(&p, d->styleId), RunPr_setRStyle(&r, d->styleId);
    // The paragraph is resolved first because the run's resolution takes it as an argument.
    Styles_Hierarchy_applyParagraphPr(nullptr, styles, numbering, nullptr, &p);
    Styles_Hierarchy_applyRunPr(nullptr, styles, &p, nullptr, &r);
    Edr_StyleRule *rule = nullptr;
    if (RunPr_Edr_transformToStyleRule(theme, &r, &rule) == 0) Edr_StyleRule_destroy(rule);
    // Cleared so that the second conversion starts from null rather than from the rule just
    // destroyed.
    rule = nullptr;
    if (ParagraphPr_Edr_transformToStyleRule(&p, &rule) == 0) Edr_StyleRule_destroy(rule);
    TablePr t;
    TablePr_initialise(&t);
    if (d->styleId != nullptr) TablePr_setStyle(&t, d->styleId);
    Styles_Hierarchy_applyTablePr(styles, &t);
    TablePr_finalise(&t);
    RunPr_finalise(&r);
    ParagraphPr_finalise(&p);
  }
  for (int32_t i = 0; numbering != nullptr && i < numbering->instanceCount && i < 256; i++) {
    for (int level = 0; level < 9; level++) {
      // The counter is advanced before its text is requested, then marked as used. Going through
      // levels 0 to 8 in order makes deeper levels run after their parents have values.
      Numbering_Instance_updateValue(&numbering->instances[i], level);
      uint16_t *text = nullptr;
      Numbering_Instance_getNumberedText(&numbering->instances[i], level, &text);
      Pal_Mem_free(text);
      Numbering_Instance_useDone(&numbering->instances[i], level);
    }
  }
  // Released in the reverse order of creation. A pointer is still null here if its part was absent
  // or failed to load.
  Numbering_destroy(numbering);
  Styles_destroy(styles);
  Theme_destroy(theme);
  Settings_destroy(settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 18)) return 0;
  // The content types must stay first, because storedZip gives its fixed text to index 0 and the
  // input to the rest.
  static const char *const names[] = {"[Content_Types].xml", "word/styles.xml", "word/numbering.xml",
                                      "word/settings.xml", "word/theme/theme1.xml"};
  std::string zip = storedZip(names, 5, data, size);
  FuzzBlock block;
  if (FuzzBlock_open(&block, (const uint8_t *)zip.data(), zip.size(), ".docx") != 0) return 0;
  File *file = nullptr;
  if (block.url != nullptr && File_open(block.url, File_Mode_Read, &file, nullptr, block.ctx) == 0) {
    Opc *package = nullptr;
    if (Opc_createFromFile(block.ctx, file, Opc_Mode_Read, &package) == 0) {
      readParts(block.ctx, package);
      // The package was created from the file, so it is destroyed before the file is closed.
      Opc_destroy(package);
    }
    File_close(file);
  }
  FuzzBlock_close(&block);
  return 0;
}
