// The DOM-based presentation reader (.pptx and .ppsx, "OoxmlDirect" 0) and
// its slide writer.
//
// Each slide, layout and master part is parsed into a node tree; as the
// parse goes, every top-level shape, group and background is collected into
// a drawing context (drawingml_autoshape.h) that is stored together with the
// element it was made for. The translator then draws, per slide, the
// background, the master and layout shapes the slide shows and the slide's
// own shapes into one page group, each shape in a group of its own whose
// attribute rule holds the shape's box (as the direct reader's shape groups
// do) and each placeholder inheriting from the matching layout and master
// placeholders. Parts shared by consecutive slides are parsed once.
//
// The slide writer rewrites, on save, the paragraphs of every title and
// body shape from the document model, keeping the source's paragraph and
// run properties where the reader kept them.
#pragma once

#include <stdint.h>

#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc_util.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleSheet;
struct Edr_Style_Property;
struct Drawingml_Theme;
typedef struct Opc Opc;

enum {
  Ppml_Err_NoMainPart = Error_OpcUtil + 0,   // no officeDocument relationship
  Ppml_Err_NoContentType = Error_OpcUtil + 1 // the main part has no content type
};

// Content kinds of the parts this reader takes (0: any other type).
enum {
  Ppml_Kind_Presentation = 1,
  Ppml_Kind_Slideshow = 2,
  Ppml_Kind_Slide = 3,
  Ppml_Kind_Layout = 4,
  Ppml_Kind_Master = 5,
  Ppml_Kind_Theme = 6
};

// A completed drawing context and the element it was collected from.
typedef struct PpmlShapeEntry {
  NodeMngr_Node *node;
  Drawingml_AutoShape *context;
} PpmlShapeEntry;

typedef struct PpmlPartData {
  char *partName;
  int contentKind;
  XmlParser parser;
  PpmlShapeEntry *entries; // completed contexts in document order
  int entryCount, entryCapacity;
  Drawingml_AutoShape *shape; // the context receiving a top-level shape
  int shapeDepth;
  NodeMngr_Node *shapeNode;
  Drawingml_AutoShape *group; // the context receiving a top-level group
  int groupDepth;             // groups open
  NodeMngr_Node *groupNode;
  int depth;      // elements open
  int skipDepth;  // inside an alternative left for its fallback: its depth
  NodeMngr_Node *colourMap;
  Ooxml_Context *ooxml;
  struct Edr_StyleSheet *sheet;
  struct Edr_Object *page;
} PpmlPartData;

typedef struct PpmlSlideRef {
  char *id;
  char *relId;
} PpmlSlideRef;

typedef struct PpmlContext {
  Ooxml_Context *ooxml;
  uint16_t *mainPart;
  OpcUtil_Cache presentationRels;
  struct Edr_Object *page;
  int32_t sectionType;
  int32_t pageNumber;
  PpmlPartData presentation, slide, layout, master;
  int64_t slideWidth, slideHeight; // EMU
  PpmlSlideRef *slides;
  int slideCount;
  char *layoutName;  // of the slide read last
  int slideShowMasterSp;
  char *masterName;  // of the layout read last
  int layoutShowMasterSp;
  char *themeName;   // of the master read last
  struct Drawingml_Theme *theme;
  char *themePart; // the part the theme was read from
  struct Edr_StyleSheet *sheet;
  // Counts of part reads, for the tests of part reuse.
  int layoutReads, masterReads;
} PpmlContext;

/* ---- part readers ---- */

int Ppml_PartsUtil_getContentType(const uint16_t *contentType);
int Ppml_PartsMain_parse(PpmlContext *ctx, const char *partName, int kind);
int Ppml_Presentation_openPart(PpmlContext *ctx, const uint16_t *partName);
int Ppml_Slide_openPart(PpmlContext *ctx, const uint16_t *partName);
int Ppml_SlideLayout_openPart(PpmlContext *ctx, const uint16_t *partName);
int Ppml_SlideMaster_openPart(PpmlContext *ctx, const uint16_t *partName);
void Ppml_Presentation_destroyData(PpmlContext *ctx);
void Ppml_Slide_destroyData(PpmlContext *ctx);
void Ppml_SlideLayout_destroyData(PpmlContext *ctx);
void Ppml_SlideMaster_destroyData(PpmlContext *ctx);
// Parses one part into the record: the plain node-tree handlers for the
// presentation kinds, the collecting ones for the others.
int Ppml_PartsUtil_processXmlDoc(PpmlPartData *partData, const uint16_t *partName, Opc *package);
void Ppml_PartsUtil_setAutoShapeParserData(PpmlContext *ctx, PpmlPartData *partData);
// Destroys the record's contexts and tree and clears it (its host fields
// stay).
void Ppml_PartsUtil_destroyParserData(PpmlPartData *partData);

// Data of the relationship service: the OOXML context and a part record.
typedef struct PpmlRelsData {
  Ooxml_Context *ooxml;
  PpmlPartData *part;
} PpmlRelsData;
// The drawing reader's relationship service (see Drawingml_RelsFn).
int Ppml_PartsMain_handlerResolveRId(void *data, const char *relationshipId, char *buffer, int size, int *length);
// The drawing reader's embedded-object service: the preview of a p:oleObj
// with a spid, drawn from the VML part.
int Ppml_Ole_processObject(Ooxml_Context *ooxml, NodeMngr_Node *node, struct Edr_Object *group, const int32_t box[4],
                           const uint16_t *vmlPartName);
// Draws the VML shape whose id is spid from vmlPartName into a new group
// under group. A missing VML part draws nothing and is no error.
int Ppml_OLE_OD_processOleObject(Ooxml_Context *ooxml, struct Edr_Object *group, const char *spid,
                                 const uint16_t *vmlPartName);

/* ---- translator ---- */

int Ppml_Edr_initStyleSheet(PpmlContext *ctx);
// A new page group ("section") as the last child of the document root.
int Ppml_Edr_createPage(PpmlContext *ctx, struct Edr_Object **page);

// Test seam: from now on the translations on ctx's engine keep their
// part-read counts. 0, or Error_OutOfMemory.
int Ppml_Test_countReads(struct Kelda_Context *ctx);
// The part-read counts of the last document translated on ctx's engine since
// Ppml_Test_countReads (0 before).
void Ppml_Test_lastReadCounts(struct Kelda_Context *ctx, int *layoutReads, int *masterReads);

/* ---- slide writer ---- */

// 1 when o is a group whose type name begins with prefix (for callers
// that hold the document lock or build the document).
int Ppml_Dom_groupTypeIs(struct Edr *doc, struct Edr_Object *o, const char *prefix);

int Ppml_Save_Slide_process(Ooxml_Context *ooxml, Opc *targetPackage, const uint16_t *slidePartName,
                            struct Edr_Object *slideObject);
// The same, writing the result under dstPartName (a duplicated slide).
int Ppml_Save_Slide_processAs(Ooxml_Context *ooxml, Opc *targetPackage, const uint16_t *slidePartName,
                              const uint16_t *dstPartName, struct Edr_Object *slideObject);
int Ppml_Save_Edr_insertParagraph(Ooxml_Context *ooxml, NodeMngr *nodeManager, NodeMngr_Node *parent, int position,
                                  NodeMngr_Node *templateNode, struct Edr_Object *paragraph);
int Ppml_Save_Edr_createParagraphStyles(struct Edr *doc, NodeMngr *nodeManager, NodeMngr_Node *pElement,
                                        struct Edr_Object *paragraph);
int Ppml_Save_Edr_createTextLevelStyle(struct Edr *doc, NodeMngr *nodeManager, NodeMngr_Node *pElement,
                                       struct Edr_Object *paragraph);
int Ppml_Save_Edr_createRunStyles(struct Edr *doc, struct Kelda_Context *engineCtx, NodeMngr *nodeManager,
                                  NodeMngr_Node *rPrElement, struct Edr_Object *span);
int Ppml_Save_Colour_createNode(NodeMngr *nodeManager, NodeMngr_Node *parent,
                                const struct Edr_Style_Property *colourProperty, int position);
