// Opens arbitrary bytes as an OOXML package: lists its parts, asks each
// part's content type and relationships, resolves every internal target,
// and builds a node tree of every part through the part parser.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/files/file.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

namespace {

// The three handlers cast their user pointer to XmlParser, so the parser must carry the record
// that readPart set up.
void start(void *data, const char *name, const char **attributes) {
  XmlParser_parserElementStart((XmlParser *)data, name, attributes);
}
void end(void *data, const char *) { XmlParser_parserElementEnd((XmlParser *)data); }
void text(void *data, const char *s, int n) { XmlParser_parserCharacterDataHandler((XmlParser *)data, s, n); }
// The handlers return nothing, so a failure held in the record reaches Ooxml_Parser_parse through
// this callback.
int chunk(void *data) { return ((XmlParser *)data)->error; }

void readPart(Opc *package, const uint16_t *name) {
  // Preset to null, as are the other out pointers here, so that a failed call does not leave a
  // stray pointer for the free that follows.
  uint16_t *type = nullptr;
  Opc_getContentType(package, name, &type);
  Pal_Mem_free(type);

  Opc_Rels *list = nullptr;
  if (Opc_Rels_open(package, name, &list) == 0) {
    Opc_Rel *rel = nullptr;
    // Ends on an error or on a null relationship. The resolved target belongs to this loop and is
    // freed each turn; the relationship itself is not freed here.
    while (Opc_Rels_readRel(list, &rel) == 0 && rel != nullptr) {
      uint16_t *target = nullptr;
      Opc_Rel_resolveInternalPartName(rel, &target);
      Pal_Mem_free(target);
    }
    Opc_Rels_close(list);
  }

  // The record is set up before the parser that points to it and torn down after that parser is
  // destroyed. The teardown also runs when no parser could be created.
  XmlParser data;
  XmlParser_createParserData(&data, Ooxml_nameTables);
  XML_Parser parser = nullptr;
  if (Ooxml_Parser_create(&data, nullptr, &parser) == 0) {
    XmlParser_storeOffsets(&data, parser);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, text);
    Ooxml_Parser_parse(package, parser, name, chunk);
    Ooxml_Parser_destroy(parser);
  }
  XmlParser_destroyXMLParserData(&data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".docx") != 0) return 0;
  File *file = nullptr;
  if (block.url != nullptr && File_open(block.url, File_Mode_Read, &file, nullptr, block.ctx) == 0) {
    Opc *package = nullptr;
    if (Opc_createFromFile(block.ctx, file, Opc_Mode_Read, &package) == 0) {
      uint16_t *names = nullptr;
      if (Opc_getAllPartNames(package, &names) == 0 && names != nullptr) {
        int n = 0;
        // The names lie end to end, each closed by a zero unit, and an empty name closes the list:
        // "/a", 0, "/b", 0, 0 gives two parts. Stepping by the length plus one lands on the next
        // name. At most 64 parts are read, to bound the time.
        for (const uint16_t *p = names; *p != 0 && n < 64; p += ustrlen(p) + 1, n++) readPart(package, p);
        Pal_Mem_free(names);
      }
      uint16_t *main = nullptr;
      Ooxml_Opc_getMainTargetName(package, &main);
      Pal_Mem_free(main);
      // The package was built over the file, so it goes first; the file is still closed here, also
      // when no package could be made.
      Opc_destroy(package);
    }
    File_close(file);
  }
  FuzzBlock_close(&block);
  return 0;
}
