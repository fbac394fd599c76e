// The .ppt document agent and the reader that turns a presentation into a
// document: the driver walks the Document container (fonts, master text
// styles, the drawing group, masters, headers and footers, then the slide
// list) and the builder makes the document model of each part: the
// dictionary and base style sheet, one style rule per master, text type and
// indent level, a master page per master, one section per slide with its
// drawing, the text of every shape as paragraphs and spans, colour schemes,
// headers and footers and transitions.
//
// One PPT_ReaderContext lives for one load. Every model call takes its own
// document lock; the reader takes none. Numbers from the file are bounded by
// their record, their container and the stream.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/ppt_file.h"
#include "libraries/powerpoint/ppt_text.h"
#include "libraries/styles/edr_style.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct File;
struct Kelda_Context;
struct DocumentAgent;
struct Ole_docFile;
struct Ole_stream;

enum { PPT_SlideTexts = 8, PPT_ScratchSize = 1024 };

// One entry of the slide list while it is read.
typedef struct PPT_SlideRecord {
  PPT_SlideAtom slideAtom;
  PPT_HeadersFooters headersFooters; // the slide's own (unread until decoded)
  uint32_t containerOffset;
  unsigned char colourScheme[32]; // 8 RGBA colours
  PPT_SlidePersist slidePersist;
  PPT_Transition transition;
  uint32_t textCount;
  uint32_t drawingOffset; // of the Drawing record's body, 0 for none
  PPT_TextSlot texts[PPT_SlideTexts];
} PPT_SlideRecord;

// A master while it is read.
typedef struct PPT_MasterRecord {
  PPT_SlidePersist slidePersist;
  uint32_t slideId;
  uint32_t drawingOffset;
  unsigned char colourScheme[32];
  PPT_SlideAtom slideAtom;
  int titleMaster; // a Slide container in the master list
} PPT_MasterRecord;

typedef struct PPT_ReaderContext {
  PPT_Context style; // the record stream, the text style sheet, right-to-left
  struct Kelda_Context *engine;
  void *request;
  Edr_Style_Property property; // scratch
  struct Edr *doc;
  struct Edr_Object *root;
  struct Ole_docFile *docFile;
  PPT_File file; // current user, newest edit, persist table, document stream
  struct Ole_stream *picturesOle;
  Escher_stream pictures; // kind none without a "Pictures" stream
  PPT_DocumentAtom documentAtom;
  int32_t slideCounter;
  PPT_FontEntity *fonts;
  uint32_t fontCount;
  int fontsRead;
  int32_t textTypeIds[PPT_TextTypes];
  int32_t levelIds[PPT_Levels];
  PPT_HeadersFooters headersFooters; // the document's
  PPT_SlideRecord slide;
  int currentSlot; // the slot text atoms go to, -1 for none
  unsigned char scratch[PPT_ScratchSize];
  int scratchInUse;
  int drawingFailed;
} PPT_ReaderContext;

/* ---- the agent ---- */

int DA_Ppt_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
int DA_Ppt_evaluateMimeType(struct Kelda_Context *ctx, struct DocumentAgent *agent, const uint16_t *mime, int *score);
int DA_Ppt_evaluateContent(struct Kelda_Context *ctx, struct DocumentAgent *agent, struct File *file, int *score,
                           uint32_t *fileType);
int DA_Ppt_translate(struct Kelda_Context *ctx, struct DocumentAgent *agent, void *request, struct File *file,
                     void *doc, void *rootGroup);
int DA_Ppt_translatePage(void *doc, int page);
void DA_Ppt_onDemandCleanup(void *doc);
void DA_Ppt_finalise(struct Kelda_Context *ctx, struct DocumentAgent *agent);

/* ---- the reader ---- */

// Reads the whole presentation into doc; always closes the file.
int PPT_translateFile(struct Kelda_Context *ctx, void *request, struct File *file, struct Edr *doc,
                      struct Edr_Object *root);
// All slides are read in one pass: nothing to do.
int PPT_translatePage(struct Edr *doc, int page);
void PPT_onDemandCleanup(struct Edr *doc);
// Frees a reader context left on a document (nothing when either is null or
// they are equal).
void PPT_translationCleanup(struct Edr *doc, PPT_ReaderContext *context);
void PPT_slide_initialise(PPT_SlideRecord *slide);
void PPT_slide_finalise(PPT_SlideRecord *slide);
void PPT_slideText_finalise(PPT_TextSlot *slot);

/* ---- the document model ---- */

int PPT_Document_initialise(PPT_ReaderContext *rc);
// The identifiers of the nine text-type and five level names in an existing
// document's dictionary (0 where absent); 8 for a null document.
int PPT_getTextTypeRefs(int32_t ids[PPT_TextTypes], struct Edr *doc);
int PPT_getTextLevelRefs(int32_t ids[PPT_Levels], struct Edr *doc);
// "SlideID-n", or "MasterID-n" for an id with bit 31 set, interned.
int PPT_getEdrSlideId(PPT_ReaderContext *rc, uint32_t slideId, int32_t *id);
// The number after the first '-' of the section's id, -1 when none.
int32_t PPT_getSlideIdForSection(struct Edr *doc, struct Edr_Object *section);
// Bit 0 text editing, bit 1 indent-level changes; 8 for a null argument,
// 6150 when the dictionary has no string for the identifier.
int PPT_getEditsPermitted(uint32_t *mask, int32_t textType, struct Edr *doc);
int PPT_StyleSheet_flush(PPT_ReaderContext *rc, int32_t masterId);
int PPT_addParaStyle(PPT_ReaderContext *rc, const PPT_ParaStyle *style, struct Edr_StyleRule *rule);
int PPT_addCharStyle(PPT_ReaderContext *rc, const PPT_CharStyle *style, struct Edr_StyleRule *rule);
int addColorProperty(PPT_ReaderContext *rc, struct Edr_StyleRule *rule, uint32_t colour);
int PPT_createMasterSlide(PPT_ReaderContext *rc, PPT_MasterRecord *master);
int PPT_createEdrSlide(PPT_ReaderContext *rc, struct Edr_Object *section);
int PPT_makeSlideGroup(PPT_ReaderContext *rc, struct Edr_Object **section);
int PPT_readDgg(PPT_ReaderContext *rc);
int PPT_create_text(PPT_ReaderContext *rc, const PPT_CharRun *run, struct Edr_Object *paragraph, uint16_t *chars,
                    int32_t count);
// 1 for "Symbol", 2 for "Wingdings" (either case), else 0.
int filterForSymbolic(const uint16_t *fontName);
int setColorScheme(struct Edr *doc, struct Edr_Object *group, const unsigned char colours[32],
                   Edr_Style_Property *scratch);

// The drawing reader's callbacks; user is the reader context.
int readCb(void *user, unsigned char **buffer, uint32_t count);
int pictureReadCb(void *user, unsigned char **buffer, uint32_t count);
void doneCb(void *user, unsigned char *buffer);
int pictureSeekCb(void *user, uint32_t offset);
int anchorCb(void *user, uint32_t length, struct Edr_StyleRule *rule);
int dataCb(void *user, uint32_t length, struct Edr_Object *shape);
int textCb(void *user, uint32_t length, struct Edr_Object *shape);
int slideShapeCb(void *user, struct Edr *doc, struct Edr_Object *shape, int32_t groupOffset, int32_t shapeOffset);
