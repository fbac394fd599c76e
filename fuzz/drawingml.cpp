// Arbitrary bytes as a DrawingML theme part and a drawing: the input is
// split at its first NUL byte, the first half parsed as a theme and the
// second fed, as a reader feeds it, into a drawing context that is then
// drawn into a new document on a soft thread. Seeds: a corpus theme part
// and a slide's shape tree joined by a NUL byte (any .pptx of the corpus:
// ppt/theme/theme1.xml, NUL, ppt/slides/slide1.xml). Bytes after a second
// NUL are a table-styles part: the drawing's first a:tbl is then built as a
// table with them (seed: table_test.pptx's theme, NUL, slide, NUL,
// ppt/tableStyles.xml).
#include <expat.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/start/kelda_start.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_table.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

const uint8_t *gData;
size_t gSize;

struct Feed {
  Drawingml_AutoShape *c;
  int err;
};

void draw(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  const uint8_t *nul = (const uint8_t *)memchr(gData, 0, gSize);
  size_t themeSize = nul != nullptr ? (size_t)(nul - gData) : gSize;
  const char *drawing = nul != nullptr ? (const char *)nul + 1 : "";
  size_t drawingSize = nul != nullptr ? gSize - themeSize - 1 : 0;
  const char *styles = (const char *)memchr(drawing, 0, drawingSize);
  size_t stylesSize = 0;
  if (styles != nullptr) {
    stylesSize = drawingSize - (size_t)(styles - drawing) - 1;
    drawingSize = (size_t)(styles - drawing);
    styles++;
  }
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
    Ooxml_Context ooxml;
    memset(&ooxml, 0, sizeof ooxml);
    ooxml.context = ctx;
    ooxml.document = doc;
    ooxml.fileType = 46;
    for (int k = 0; k < Ooxml_Slot_Count; k++) ooxml.names[k] = Ooxml_nameTables[k];
    Drawingml_Theme theme;
    Drawingml_Theme *usable = nullptr;
    if (Drawingml_Theme_initialise(&theme, &ooxml, nullptr)) {
      if (Drawingml_Theme_parseBytes(&theme, (const char *)gData, themeSize) == 0) usable = &theme;
      char *prefixes[Ooxml_Slot_Count] = {};
      Drawingml_AutoShape *c = nullptr;
      if (Drawingml_AutoShape_createContext(&c, &ooxml, prefixes, nullptr, root, usable)) {
        Feed feed = {c, 0};
        XML_Parser p = nullptr;
        if (Ooxml_Parser_create(&feed, nullptr, &p) == 0) {
          XML_SetElementHandler(
              p,
              [](void *u, const XML_Char *n, const XML_Char **a) {
                Feed *f = (Feed *)u;
                if (f->err == 0) f->err = Drawingml_AutoShape_addStartElement(f->c, n, a);
              },
              [](void *u, const XML_Char *) {
                Feed *f = (Feed *)u;
                if (f->err == 0) f->err = Drawingml_AutoShape_addEndElement(f->c);
              });
          XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
            Feed *f = (Feed *)u;
            if (f->err == 0) f->err = Drawingml_AutoShape_addCharacterData(f->c, t, n);
          });
          int err = Ooxml_Parser_feed(p, drawing, drawingSize, 1);
          Ooxml_Parser_destroy(p);
          if (err == 0 && feed.err == 0 && Drawingml_AutoShape_setDataComplete(c)) {
            const int32_t box[4] = {0, 0, 0x60000, 0x40000};
            Drawingml_AutoShape_setBoundingBox(c, box);
            Drawingml_AutoShape_setPageNumber(c, 1);
            (void)Drawingml_AutoShape_getDrawingType(&c, 1);
            (void)Drawingml_AutoShape_draw(&c, 1);
            OoxmlTagId tbl = Drawingml_tagOf(Ooxml_Slot_DrawingMain, "tbl");
            NodeMngr_Node *n = c->parser.manager.first;
            while (n != nullptr && n->tagId != tbl) n = n->next;
            if (styles != nullptr && n != nullptr)
              (void)Drawingml_processTableWithStyles(&ooxml, usable, n, root, box, styles, stylesSize);
          }
        }
        Drawingml_AutoShape_destroyContext(&c);
      }
      Drawingml_Theme_finalise(&theme);
    }
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startThreadedEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  gData = data, gSize = size;
  FuzzBlock_runOnEngineThread(draw, "docTranslate");
  return 0;
}
