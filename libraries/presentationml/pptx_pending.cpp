// Least forms of the direct-path slide writer and of the DOM-based reader;
// see pptx_pending.h.
#include "libraries/presentationml/pptx_pending.h"

#include <string.h>

#include "libraries/presentationml/ooxml_agent.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

int Pptx_Save_Slide_setSaveShapeTag(struct Edr *, struct Edr_Object *, OoxmlTagId) { return 0; }
int Pptx_Save_Slide_assignIndexes(struct Edr *, struct Edr_Object *) { return 0; }

int Pptx_Save_Slide_process(Ooxml_Context *ooxml, Opc *target, const uint16_t *src, const uint16_t *dst,
                            struct Edr_Object *slideObject, int32_t, int32_t, Ppml_List **written, int32_t *,
                            struct ArrayListStruct *) {
  if (ooxml == nullptr || target == nullptr || src == nullptr || dst == nullptr || slideObject == nullptr ||
      written == nullptr)
    return Error_MissingArgument;
  XmlParser tree;
  memset(&tree, 0, sizeof tree);
  int err = Ppml_Save_Xml_parsePart(src, ooxml, &tree);
  if (err == 0) err = Ppml_Save_Xml_print(src, dst, tree.manager.first, target, ooxml, tree.prefixes);
  uint16_t *name = err == 0 ? ustrdup(dst) : nullptr;
  if (err == 0 && name == nullptr) err = Error_OutOfMemory;
  if (err == 0 && (err = Ppml_List_pushBack(written, name)) != 0) Pal_Mem_free(name);
  XmlParser_destroyXMLParserData(&tree);
  return err;
}

int Presentationml_Indirect_translateDoc(struct Ooxml_Context *) { return DA_Ooxml_Err_UnsupportedKind; }
int Presentationml_Indirect_translatePage(void *, int) { return 9; }
void Presentationml_Indirect_cleanupContext(void *) {}
