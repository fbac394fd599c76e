// The .ppt agent and the reading driver.
#include "libraries/powerpoint/ppt_reader.h"

#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/powerpoint/ppt_save.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"

namespace {

// The literals are shorter than 32 units, so the zero fill behind them ends both strings for the
// comparison in DA_Ppt_evaluateMimeType.
const uint16_t PptMimeTypes[2][32] = {
    {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'p', 'o', 'w', 'e', 'r', 'p', 'o', 'i', 'n', 't', 0},
    {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'v', 'n', 'd', '.', 'm', 's', '-', 'p', 'o', 'w',
     'e', 'r', 'p', 'o', 'i', 'n', 't', 0}};

// The span of a container whose body starts at the stream's position.
uint32_t bodySpan(Escher_stream *s, uint32_t length) {
  // A length from the file is cut to what the stream still holds: 500 declared with 120 bytes left
  // gives 120, and the walk stays inside the stream.
  uint32_t remaining = Escher_stream_remaining(s);
  return length < remaining ? length : remaining;
}

/* ---- the environment and the master list ---- */

int envRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)data;
  // The flag is set before the parse, so a second font collection is skipped and cannot overwrite
  // rc->fonts, whose array freeContext frees just once.
  if (h->type == PPT_RT_FontCollection && !rc->fontsRead) {
    rc->fontsRead = 1;
    uint32_t length = bodySpan(it->stream, h->length);
    // An empty body still asks for one byte, so that a null result can mean nothing but out of
    // memory.
    unsigned char *body = (unsigned char *)Pal_Mem_malloc(length != 0 ? length : 1);
    if (body == nullptr) return Error_OutOfMemory;
    int err = Escher_stream_read(it->stream, body, length);
    if (err == 0) err = PPT_parseFontEntities(body, length, &rc->fonts, &rc->fontCount);
    Pal_Mem_free(body);
    return err;
  }
  // The environment's text styles go into rc->style, the same sheet to which masterRecord adds
  // those of the masters.
  if (h->type == PPT_RT_TextMasterStyleAtom) return PPT_readTxMasterStyleAtom(&rc->style, h);
  return 0;
}

// The iterator hands its callback a single pointer, so the load's context and the master being
// filled travel together. The master lives on masterListRecord's stack and is valid for that one
// walk.
struct MasterWalk {
  PPT_ReaderContext *rc;
  PPT_MasterRecord *master;
};

// Gathers the parts of one master container into w->master; nothing is built here.
// masterListRecord creates the page after the walk, when slide atom, colours and drawing position
// are all known.
int masterRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  MasterWalk *w = (MasterWalk *)data;
  Escher_stream *s = it->stream;
  switch (h->type) {
  case PPT_RT_SlideAtom:
    // The declared length is checked before the fixed layout is read, since a shorter atom would
    // make the reader run on into the next record.
    if (h->length < 24) return PPT_Err_Damaged;
    return PPT_readSlideAtom(s, &w->master->slideAtom);
  case PPT_RT_Drawing:
    // The drawing is located, not read: the offset of its body is kept for PPT_createMasterSlide,
    // and 0 stays the sign for no drawing.
    w->master->drawingOffset = Escher_stream_tell(s);
    return 0;
  case PPT_RT_ColorSchemeAtom:
    if (h->length < 32) return PPT_Err_Damaged;
    return PPT_readColorSchemeAtom(s, w->master->colourScheme);
  case PPT_RT_TextMasterStyleAtom:
    return PPT_readTxMasterStyleAtom(&w->rc->style, h);
  default:
    return 0;
  }
}

// Handles one entry of the master list: the persist id leads to the master's container elsewhere
// in the stream, a nested walk collects its parts, and the page and its style rules are then made.
// Main and title masters part ways after the container's header is read.
int masterListRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_ReaderContext *rc = (PPT_ReaderContext *)data;
  Escher_stream *s = it->stream;
  // The list is held to a strict form: a record of another type, or an atom under 20 bytes, ends
  // the load with an error instead of being skipped.
  if (h->type != PPT_RT_SlidePersistAtom || h->length < 20) return PPT_Err_BadMasterList;
  PPT_MasterRecord master;
  memset(&master, 0, sizeof master);
  int err = PPT_readSlidePersistAtom(s, &master.slidePersist);
  if (err != 0) return err;
  if (master.slidePersist.cTexts != 0) return PPT_Err_BadMasterList;
  master.slideId = master.slidePersist.slideId;
  uint32_t offset = 0;
  err = PPT_File_resolve(&rc->file, master.slidePersist.persistIdRef, &offset);
  Escher_RecordHeader container;
  if (err == 0) err = Escher_stream_seek(s, offset, 0);
  if (err == 0) err = Escher_readRecordHeader(s, &container);
  if (err != 0) return err;
  // A persist id that leads to some other kind of record yields no master and no error; the walk
  // goes on with the next entry.
  if (container.type != PPT_RT_Slide && container.type != PPT_RT_MainMaster) return 0;
  MasterWalk walk = {rc, &master};
  // There is no PPT_StyleSheet_reset on this branch: the sheet still holds the styles of the main
  // master read before, which the title master has to share.
  if (container.type == PPT_RT_Slide) {
    master.titleMaster = 1;
    err = Escher_iteratorStart(s, bodySpan(s, container.length), masterRecord, &walk);
    if (err == 0) err = PPT_createMasterSlide(rc, &master);
    // The texts of a slide on a title master match the title master's
    // identifier, never the main master's: the title master gets the text
    // style rules of the main master it follows in the list.
    int32_t id = 0;
    if (err == 0) err = PPT_getEdrSlideId(rc, master.slideId | 0x80000000u, &id);
    if (err == 0) err = PPT_StyleSheet_flush(rc, id);
    return err;
  }
  // The order matters: the reset drops the previous master's styles, the walk reads this one's,
  // the completion follows, and the flush writes the rules under this master's identifier.
  // Flushing earlier would write an unfinished sheet.
  PPT_StyleSheet_reset(&rc->style);
  err = Escher_iteratorStart(s, bodySpan(s, container.length), masterRecord, &walk);
  if (err != 0) return err;
  PPT_StyleSheet_complete(&rc->style);
  err = PPT_createMasterSlide(rc, &master);
  Edr_Obj page = nullptr;
  if (err == 0) err = Edr_getMasterPageGroup(rc->doc, (int32_t)(master.slideId & 0x7FFFFFFFu), 2, &page);
  int32_t id = 0;
  // Bit 31 selects the "MasterID-n" form of the name, so a master and a slide with the same number
  // get different identifiers. The page lookup above takes the number without that bit.
  if (err == 0) err = PPT_getEdrSlideId(rc, master.slideId | 0x80000000u, &id);
  if (err == 0) err = PPT_StyleSheet_flush(rc, id);
  // The handle is given back here also when a step after the lookup failed, which is why the steps
  // above don't return early.
  if (page != nullptr) Edr_Obj_releaseHandle(rc->doc, page);
  return err;
}

/* ---- the slide list ---- */

// The slide container a SlidePersistAtom names, its parts decoded into the
// slide record. A read past the stream's end ends the container quietly.
int readSlideContainer(PPT_ReaderContext *rc) {
  Escher_stream *s = rc->style.stream;
  PPT_SlideRecord *slide = &rc->slide;
  uint32_t offset = 0;
  int err = PPT_File_resolve(&rc->file, slide->slidePersist.persistIdRef, &offset);
  Escher_RecordHeader container;
  if (err == 0) err = Escher_stream_seek(s, offset, 0);
  if (err == 0) err = Escher_readRecordHeader(s, &container);
  // A container that lies beyond the stream's end counts as an empty one: the slide is still made,
  // with the zeroed defaults of PPT_slide_initialise.
  if (err != 0) return err == Ole_Err_SeekBeyondEnd ? 0 : err;
  slide->containerOffset = offset;
  // Summed in 64 bits, because a 32-bit length from the file added to the offset could wrap round
  // and pass for a small end.
  uint64_t end = (uint64_t)offset + 8 + container.length;
  while (err == 0 && (uint64_t)Escher_stream_tell(s) + 8 <= end) {
    Escher_RecordHeader h;
    err = Escher_readRecordHeader(s, &h);
    if (err != 0) break;
    uint64_t next = (uint64_t)Escher_stream_tell(s) + h.length;
    // A child that claims to reach past its container ends the walk without an error; what was
    // decoded before it is kept.
    if (next > end) break;
    switch (h.type) {
    // An atom shorter than its fixed layout is damage.
    case PPT_RT_SlideAtom:
      err = h.length < 24 ? (int)PPT_Err_Damaged : PPT_readSlideAtom(s, &slide->slideAtom);
      break;
    case PPT_RT_SlideShowSlideInfoAtom:
      err = h.length < 16 ? (int)PPT_Err_Damaged : PPT_readSSSlideInfoAtom(s, &slide->transition);
      break;
    case PPT_RT_ColorSchemeAtom:
      err = h.length < 32 ? (int)PPT_Err_Damaged : PPT_readColorSchemeAtom(s, slide->colourScheme);
      break;
    case PPT_RT_HeadersFooters:
      err = PPT_headersFooters_read(&slide->headersFooters, s, h.length);
      break;
    case PPT_RT_Drawing:
      slide->drawingOffset = Escher_stream_tell(s);
      break;
    default:
      break;
    }
    // The next child is found from its header, not from where the reader stopped, since the cases
    // consume different amounts: the drawing case reads nothing, and unknown types are passed over
    // whole.
    if (err == 0) err = Escher_stream_seek(s, (int64_t)next, 0);
  }
  return err == Ole_Err_SeekBeyondEnd ? 0 : err;
}

// The list is flat: a persist atom opens a slide and the text atoms behind it belong to that
// slide. A slide can therefore be built only when the next persist atom or the end of the list
// shows that its texts are complete; pending marks one that is waiting.
int readSlideList(PPT_ReaderContext *rc, uint32_t length) {
  Escher_stream *s = rc->style.stream;
  PPT_StyleSheet_complete(&rc->style);
  PPT_HeadersFooters *hf = &rc->headersFooters;
  // Still unread here means that no headers and footers record for the document came before the
  // list, so these values stand in for it.
  if (hf->unread) {
    hf->unread = 0;
    hf->fHasDate = 1;
    hf->fHasTodayDate = 0;
    hf->fHasUserDate = 1;
    hf->fHasSlideNumber = 0;
    hf->fHasHeader = 0;
    hf->fHasFooter = 1;
    hf->formatId = 0;
  }
  PPT_slide_initialise(&rc->slide);
  rc->currentSlot = -1;
  int pending = 0;
  // The position in the list is kept in a variable, because reading a slide's container and
  // building the slide both move the shared stream. Each round seeks back to it.
  uint32_t at = Escher_stream_tell(s);
  uint64_t end = (uint64_t)at + bodySpan(s, length);
  int err = 0;
  while (err == 0 && (uint64_t)at + 8 <= end) {
    Escher_RecordHeader h;
    err = Escher_stream_seek(s, at, 0);
    if (err == 0) err = Escher_readRecordHeader(s, &h);
    if (err != 0) break;
    uint64_t next = (uint64_t)at + 8 + h.length;
    if (next > end) break;
    // Worked out before the switch for the text, style and ruler cases. The persist and header
    // cases change rc->currentSlot but do not use this pointer.
    PPT_TextSlot *slot = rc->currentSlot >= 0 ? &rc->slide.texts[rc->currentSlot] : nullptr;
    switch (h.type) {
    case PPT_RT_SlidePersistAtom:
      // The previous slide is built and its texts freed before this entry overwrites the record.
      if (pending) {
        err = PPT_createEdrSlide(rc, nullptr);
        PPT_slide_finalise(&rc->slide);
        PPT_slide_initialise(&rc->slide);
        rc->currentSlot = -1;
        pending = 0;
        if (err != 0) break;
        // Building the slide moved the stream, so it returns to this atom's body, 8 bytes behind
        // its header.
        err = Escher_stream_seek(s, (int64_t)at + 8, 0);
        if (err != 0) break;
      }
      if (h.length < 20) {
        err = PPT_Err_Damaged;
        break;
      }
      err = PPT_readSlidePersistAtom(s, &rc->slide.slidePersist);
      if (err == 0) err = readSlideContainer(rc);
      pending = err == 0;
      break;
    case PPT_RT_TextHeaderAtom:
      // A ninth text of one entry is ignored with the atoms that follow it.
      rc->currentSlot = -1;
      if (h.length < 4) {
        err = PPT_Err_Damaged;
        break;
      }
      if (pending && rc->slide.textCount < PPT_SlideTexts) {
        // The slot is counted only after its header was read, so a failed read leaves textCount
        // and currentSlot as they were.
        PPT_TextSlot *t = &rc->slide.texts[rc->slide.textCount];
        t->instance = (uint8_t)h.instance;
        err = PPT_readTextHeaderAtom(s, t);
        if (err == 0) rc->currentSlot = (int)rc->slide.textCount++;
      }
      break;
    case PPT_RT_TextCharsAtom:
    case PPT_RT_TextBytesAtom: {
      if (slot == nullptr) break;
      // A record of 7 bytes holds 3 characters in the two-byte form, the odd byte being dropped,
      // and 7 in the one-byte form.
      uint32_t units = h.type == PPT_RT_TextCharsAtom ? h.length / 2 : h.length;
      unsigned char *bytes = (unsigned char *)Pal_Mem_malloc(h.length != 0 ? h.length : 1);
      uint16_t *text = (uint16_t *)Pal_Mem_malloc(((size_t)units + 1) * sizeof(uint16_t));
      if (bytes == nullptr || text == nullptr) err = Error_OutOfMemory;
      if (err == 0) err = Escher_stream_read(s, bytes, h.length);
      if (err == 0) {
        // Two-byte characters are stored low byte first: 41 04 becomes 0x0441. Single bytes are
        // widened as they are: E9 becomes 0x00E9.
        for (uint32_t i = 0; i < units; i++)
          text[i] = h.type == PPT_RT_TextCharsAtom ? (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8) : bytes[i];
        text[units] = 0;
        // A second text atom for the same slot replaces the first. The runs go with the old text,
        // because they were cut to its length.
        PPT_slideText_finalise(slot);
        slot->text = text;
        slot->length = units;
        // The slot owns the block now; clearing the local pointer keeps the common free below from
        // releasing it.
        text = nullptr;
      }
      Pal_Mem_free(bytes);
      Pal_Mem_free(text);
      break;
    }
    case PPT_RT_StyleTextPropAtom:
    case PPT_RT_TextRulerAtom: {
      // The style runs are laid out over slot->length characters, so style data that comes before
      // its text has nothing to apply to and is passed over.
      if (slot == nullptr || slot->text == nullptr) break;
      // A ruler changes paragraph runs that exist already; one that comes before the style atom is
      // ignored.
      if (h.type == PPT_RT_TextRulerAtom && slot->paraRuns == nullptr) break;
      unsigned char *body = (unsigned char *)Pal_Mem_malloc(h.length != 0 ? h.length : 1);
      if (body == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      err = Escher_stream_read(s, body, h.length);
      if (err == 0 && h.type == PPT_RT_StyleTextPropAtom) {
        PPT_ParaRun_destroyList(slot->paraRuns);
        PPT_CharRun_destroyList(slot->charRuns);
        slot->paraRuns = nullptr;
        slot->charRuns = nullptr;
        err = PPT_translateStyleTextPropAtom(body, h.length, slot->length, &slot->paraRuns, &slot->charRuns);
      } else if (err == 0) {
        err = PPT_applyTextRuler(body, h.length, slot->paraRuns);
      }
      Pal_Mem_free(body);
      break;
    }
    default:
      break;
    }
    // The cast loses nothing: next was checked against end, which lies within the 32-bit extent of
    // the stream.
    at = (uint32_t)next;
  }
  // No persist atom follows the last slide, so it is built here.
  if (err == 0 && pending) err = PPT_createEdrSlide(rc, nullptr);
  // Done on failure too. The record is left empty, so the finalise in freeContext finds nothing to
  // free twice.
  PPT_slide_finalise(&rc->slide);
  PPT_slide_initialise(&rc->slide);
  rc->currentSlot = -1;
  return err;
}

/* ---- the Document container ---- */

int documentRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  // The records are handled in file order. The DocumentAtom sets up the document model, which the
  // masters and slides after it build on; the environment and master list fill the style sheet
  // that readSlideList completes.
  PPT_ReaderContext *rc = (PPT_ReaderContext *)data;
  Escher_stream *s = it->stream;
  switch (h->type) {
  case PPT_RT_DocumentAtom: {
    if (h->length < 40) return PPT_Err_Damaged;
    int err = PPT_readDocumentAtom(s, &rc->documentAtom);
    if (err != 0) return err;
    rc->slideCounter = rc->documentAtom.firstSlideNumber;
    rc->style.rightToLeft = rc->documentAtom.fRightToLeft;
    return PPT_Document_initialise(rc);
  }
  case PPT_RT_Environment:
    return Escher_iteratorStart(s, bodySpan(s, h->length), envRecord, rc);
  case PPT_RT_DrawingGroup:
    return PPT_readDgg(rc);
  case PPT_RT_HeadersFooters:
    // The set with instance 3 is taken as the document's own; other instances are passed over.
    return h->instance == 3 ? PPT_headersFooters_read(&rc->headersFooters, s, h->length) : 0;
  case PPT_RT_SlideListWithText:
    // The same record type serves several lists and the instance tells them apart: 1 is read as
    // masters and 0 as slides.
    if (h->instance == 1) return Escher_iteratorStart(s, bodySpan(s, h->length), masterListRecord, rc);
    if (h->instance == 0) return readSlideList(rc, h->length);
    return 0;
  default:
    return 0;
  }
}

// Works on a context that was set up only in part, because it was allocated zeroed. The streams
// are closed before the compound file they belong to.
void freeContext(PPT_ReaderContext *rc) {
  if (rc == nullptr) return;
  PPT_slide_finalise(&rc->slide);
  PPT_headersFooters_finalise(&rc->headersFooters);
  Pal_Mem_free(rc->fonts);
  PPT_File_close(&rc->file);
  (void)Ole_stream_close(&rc->picturesOle); // frees it: fails only for a stream of another file
  if (rc->docFile != nullptr) (void)Ole_docFile_close(&rc->docFile); // read only: nothing to commit
  Pal_Mem_free(rc);
}

} // namespace

// Frees the text and runs and leaves them null, so a second call does nothing. The slot's text
// type and instance stay.
void PPT_slideText_finalise(PPT_TextSlot *slot) {
  if (slot == nullptr) return;
  Pal_Mem_free(slot->text);
  PPT_ParaRun_destroyList(slot->paraRuns);
  PPT_CharRun_destroyList(slot->charRuns);
  slot->text = nullptr;
  slot->length = 0;
  slot->paraRuns = nullptr;
  slot->charRuns = nullptr;
}

// Overwrites without freeing: a record that holds texts has to go through PPT_slide_finalise
// first, or they leak.
void PPT_slide_initialise(PPT_SlideRecord *slide) {
  memset(slide, 0, sizeof *slide);
  slide->headersFooters.unread = 1;
}

void PPT_slide_finalise(PPT_SlideRecord *slide) {
  if (slide == nullptr) return;
  // Goes through all the slots rather than textCount of them; unused ones hold null pointers.
  for (uint32_t i = 0; i < PPT_SlideTexts; i++) PPT_slideText_finalise(&slide->texts[i]);
  PPT_headersFooters_finalise(&slide->headersFooters);
}

int PPT_translateFile(Kelda_Context *ctx, void *request, File *file, Edr *doc, Edr_Obj root) {
  int err = Edr_setDocType(doc, 305);
  // A hint to the file service that the file is best read in large blocks.
  if (err == 0 && Pal_Properties_getInt(ctx, ctx->properties, "Quarel_readInLargeBlocks", 0) != 0) {
    int zero = 0;
    err = File_setInfo(file, 2048, &zero);
  }
  PPT_ReaderContext *rc = nullptr;
  if (err == 0) {
    // Zeroed, so that freeContext can run after a failure at any later step.
    rc = (PPT_ReaderContext *)Pal_Mem_calloc(1, sizeof *rc);
    if (rc == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    rc->engine = ctx;
    rc->request = request;
    rc->doc = doc;
    rc->root = root;
    // A zero would name the first slot, so the value for no slot has to be set by hand.
    rc->currentSlot = -1;
    rc->headersFooters.unread = 1;
    Escher_stream_none(&rc->pictures);
    PPT_StyleSheet_initialise(&rc->style);
    PPT_slide_initialise(&rc->slide);
    Edr_Style_clearProperty(&rc->property);
    err = Ole_docFile_openByFileHandle(file, &rc->docFile);
  }
  if (err == 0) err = PPT_File_open(rc->docFile, &rc->file);
  if (err == 0) {
    // The pointer leads into rc->file itself and stays good until PPT_File_close.
    rc->style.stream = &rc->file.stream;
    // The picture stream is optional: when it can't be opened, the pictures source keeps kind none
    // and the load goes on.
    if (PPT_openStream(rc->docFile, "Pictures", &rc->picturesOle) == 0)
      Escher_stream_from_ole(&rc->pictures, rc->picturesOle);
    // The document stands in as its own agent context. PPT_onDemandCleanup and
    // PPT_translationCleanup take that value as nothing to free, since the reader context does not
    // outlive this call.
    Edr_setAgentContext(doc, doc);
    Escher_stream *s = &rc->file.stream;
    err = Escher_stream_seek(s, (int64_t)rc->file.documentOffset + 8, 0);
    if (err == 0) err = Escher_iteratorStart(s, bodySpan(s, rc->file.documentHeader.length), documentRecord, rc);
  }
  // A drawing that failed turns even an otherwise good load into a damaged file, but out of memory
  // and error 51 are passed on unchanged.
  if (rc != nullptr && rc->drawingFailed && err != Error_OutOfMemory && err != 51) err = PPT_Err_Damaged;
  for (uint32_t i = 0; err == 0 && i < rc->fontCount; i++) {
    if (rc->fonts[i].name[0] == 0) continue;
    uint16_t name[33];
    memcpy(name, rc->fonts[i].name, sizeof rc->fonts[i].name);
    // Ends the name in the local copy even when it fills its field in the font entity.
    name[32] = 0;
    err = Edr_declareFont(doc, name, nullptr);
  }
  // A presentation that was read can be edited and saved back.
  if (err == 0) err = Edr_setSaveAsCallback(doc, PPT_Save_callback);
  // The hooks are in place before the document's turning editable is
  // announced: a host without events still reads (and edits) the file.
  if (err == 0) {
    int hooks = PPT_Edit_addDocumentCallbacks(doc);
    if (hooks == Error_OutOfMemory) err = hooks;
  }
  // The compound file was opened on this file handle, so it is closed before the handle is.
  freeContext(rc);
  Error_signalOomIfOom(File_close(file));
  return err;
}

int PPT_translatePage(Edr *, int) { return 0; }

void PPT_translationCleanup(Edr *doc, PPT_ReaderContext *context) {
  if (doc == nullptr || context == nullptr || (void *)context == (void *)doc) return;
  freeContext(context);
}

void PPT_onDemandCleanup(Edr *doc) {
  void *context = Edr_getAgentContext(doc);
  if (context == nullptr || context == doc) return;
  PPT_translationCleanup(doc, (PPT_ReaderContext *)context);
  // Cleared after the free, so that a second cleanup finds nothing.
  Edr_setAgentContext(doc, nullptr);
}

/* ---- the agent ---- */

int DA_Ppt_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  if (score == nullptr) return 0;
  *score = 0;
  for (const auto &type : PptMimeTypes)
    if (mime != nullptr && ustrcasecmp(mime, type) == 0) *score = 100;
  return 0;
}

int DA_Ppt_evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  if (score == nullptr || file == nullptr) return Error_BadArgument;
  *score = 0;
  Ole_docFile *docFile = nullptr;
  Ole_stream *user = nullptr;
  PPT_CurrentUser *atom = nullptr;
  int oom = 0;
  // A file that is no compound file, or has no "Current User" stream, is not an error here: it
  // keeps score 0 and the call succeeds.
  if (Ole_docFile_openByFileHandle(file, &docFile) == 0 && PPT_openStream(docFile, "Current User", &user) == 0) {
    Escher_stream s;
    Escher_stream_from_ole(&s, user);
    Escher_RecordHeader h;
    if (Escher_readRecordHeader(&s, &h) == 0 && h.type == PPT_RT_CurrentUserAtom) {
      int err = PPT_readCurrentUserAtom(&s, &atom);
      // Running out of memory is kept apart from a mismatch; otherwise a shortage would look like
      // a file of another type.
      oom = err == Error_OutOfMemory;
      // Encrypted files are recognised as well. The version test puts the minor number in the high
      // byte, so 3.0 gives 3 and passes while 3.1 gives 259 and does not.
      if (err == 0 &&
          (atom->headerToken == PPT_HeaderToken_Plain || atom->headerToken == PPT_HeaderToken_Encrypted) &&
          atom->docFileVersion == PPT_DocFileVersion && (atom->majorVersion | atom->minorVersion << 8) == 3) {
        *score = 100;
        if (fileType != nullptr) *fileType = 26;
      }
    }
  }
  Pal_Mem_free(atom);
  (void)Ole_stream_close(&user); // frees it: fails only for a stream of another file
  if (docFile != nullptr) (void)Ole_docFile_close(&docFile); // read only: nothing to commit
  if (oom) return Error_OutOfMemory;
  // The probe moved the file position; it is put back to the start for whoever reads the file
  // next.
  return File_setPos(file, 0);
}

// Takes over the file: it is closed here when the preparation fails, and by PPT_translateFile
// otherwise.
int DA_Ppt_translate(Kelda_Context *ctx, DocumentAgent *, void *request, File *file, void *docWord, void *rootGroup) {
  Edr *doc = (Edr *)docWord;
  int err = Edr_Class_set(doc, 6);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err != 0) {
    Error_signalOomIfOom(File_close(file));
    return err;
  }
  Edr_setAgentContext(doc, doc);
  return PPT_translateFile(ctx, request, file, doc, (Edr_Obj)rootGroup);
}

int DA_Ppt_translatePage(void *doc, int page) { return PPT_translatePage((Edr *)doc, page); }

void DA_Ppt_onDemandCleanup(void *doc) { PPT_onDemandCleanup((Edr *)doc); }

void DA_Ppt_finalise(Kelda_Context *, DocumentAgent *) {}

int DA_Ppt_initialise(Kelda_Context *, DocumentAgent *agent) {
  if (agent == nullptr) return Error_BadArgument;
  agent->evaluateMimeType = DA_Ppt_evaluateMimeType;
  agent->evaluateContent = DA_Ppt_evaluateContent;
  agent->translate = DA_Ppt_translate;
  agent->translatePage = DA_Ppt_translatePage;
  agent->onDemandCleanup = DA_Ppt_onDemandCleanup;
  agent->finalise = DA_Ppt_finalise;
  // Null entries mark operations that this agent does not offer.
  agent->clearPage = nullptr;
  agent->getBoundingBoxFromAnchor = nullptr;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}
