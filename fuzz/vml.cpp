// Arbitrary bytes as a VML part: its elements fed to the VML reader as a
// host feeds them (the root element opens one drawing), then the drawing
// emitted into a new document on a soft thread. Seeds: the VML parts of the
// corpus (xl/drawings/vmlDrawing*.vml) and the w:pict elements of .docx
// documents wrapped in one root element.
#include <expat.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/start/kelda_start.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

const uint8_t *gData;
size_t gSize;

struct Feed {
  Vml_Info *vml;
  char *prefixes[Ooxml_Slot_Count];
  int depth;
  int err;
};

void run(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
    Feed feed = {};
    if (Vml_Info_create(ctx, doc, feed.prefixes, &feed.vml) == 0) {
      XML_Parser p = nullptr;
      if (Ooxml_Parser_create(&feed, nullptr, &p) == 0) {
        XML_SetElementHandler(
            p,
            [](void *u, const XML_Char *n, const XML_Char **a) {
              Feed *f = (Feed *)u;
              if (f->err != 0) return;
              if (Ooxml_processXmlns(nullptr, f->prefixes, a, 0) == 0) f->err = 1;
              else if (f->depth++ == 0) f->err = Vml_startObject(f->vml);
              else f->err = Vml_startElement(f->vml, Ooxml_getTagId(n, f->prefixes, Ooxml_nameTables), n, a);
            },
            [](void *u, const XML_Char *) {
              Feed *f = (Feed *)u;
              if (f->err == 0 && --f->depth > 0) f->err = Vml_endElement(f->vml);
            });
        XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
          Feed *f = (Feed *)u;
          if (f->err == 0) f->err = Vml_characterData(f->vml, t, n);
        });
        (void)Ooxml_Parser_feed(p, (const char *)gData, gSize, 1);
        Ooxml_Parser_destroy(p);
      }
      Edr_Obj target = nullptr;
      if (Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &target) == 0) {
        (void)Vml_emitShape(feed.vml, target, nullptr, nullptr, nullptr);
        Edr_Obj_releaseHandle(doc, target);
      }
      Vml_Info_destroy(feed.vml);
    }
    for (char *&prefix : feed.prefixes) Pal_Mem_free(prefix);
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
  FuzzBlock_runOnEngineThread(run, "vmlRead");
  return 0;
}
