// Writing one slide: the slide container rewritten from its source, the
// drawing's shape tree from the model's shape groups (each shape from its
// source records with fresh properties, anchor and text, or built anew),
// shape ids renumbered where needed with the connection rules following
// them; the rebuilding of a text and its runs from a text body; and the
// private data brought up to date after a save.
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/powerpoint/ppt_privdata.h"
#include "libraries/powerpoint/ppt_save.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Assembles the value byte by byte, lowest byte first, so the result depends neither on the host's
// byte order nor on the alignment of p. The bytes 01 02 00 00 give 0x0201.
uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
// Counterpart of le32: stores v lowest byte first into four bytes the caller has already reserved.
void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
void put16(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

PPT_SlideSaveState *state(PPT_SaveContext *c) { return &c->slide; }


/* ---- private data ---- */

template <typename Record>
int privData(Edr *doc, Edr_Obj obj, Edr_PrivData_CopyFn kind, Record **out) {
  *out = nullptr;
  // An object's private data can belong to another part of the program. The copy callback serves
  // as its type tag, and the cast to Record is made only when that tag equals kind. With another
  // tag the result is 0 with a null record, so callers must test the pointer as well as the error.
  Edr_PrivData_CopyFn copy = nullptr;
  int err = Edr_Internal_Obj_getPrivDataCallbacks(doc, obj, &copy, nullptr, nullptr);
  if (err != 0 || copy != kind) return err;
  void *data = nullptr;
  err = Edr_Internal_Obj_getPrivData(doc, obj, &data);
  *out = (Record *)data;
  return err;
}

int shapePriv(Edr *doc, Edr_Obj obj, PPT_ShapePrivData **out) {
  return privData(doc, obj, shapePrivateDataCopier, out);
}

int slidePriv(Edr *doc, Edr_Obj obj, PPT_SlidePrivData **out) {
  return privData(doc, obj, slidePrivateDataCopier, out);
}

// The raw exception bytes of a paragraph or span (a 32-bit length, then the
// bytes), or null.
const unsigned char *rawData(Edr *doc, Edr_Obj obj) {
  const unsigned char *raw = nullptr;
  if (privData(doc, obj, privateDataCopier, &raw) != 0) return nullptr;
  return raw;
}

/* ---- the model's tree ---- */

Edr_Obj objFirstChild(Edr_Obj obj) { return obj != nullptr ? Edr_getFirstObjectInGroup(obj) : nullptr; }
Edr_Obj objNextChild(Edr_Obj obj) { return obj != nullptr ? Edr_getNextObjectInGroup(obj) : nullptr; }

int32_t groupType(Edr *, Edr_Obj obj) { return PPT_isGroupObject(obj) ? Edr_getGroupData(obj)->type : 0; }

// Type 0 marks an untyped group and must never match, since an id in the table could itself be 0.
// The loop condition therefore tests type before it looks at an entry.
int isTextType(const PPT_SaveContext *c, int32_t type) {
  for (int i = 0; type != 0 && i < PPT_TextTypes; i++)
    if (c->textTypeIds[i] == type) return 1;
  return 0;
}

// The index of the paragraph level whose type id this is, or -1 for a group that is no paragraph.
// updateText_preCb uses the sign to tell paragraphs from other groups, and type 0 again matches
// nothing.
int levelOf(const PPT_SaveContext *c, int32_t type) {
  for (int i = 0; type != 0 && i < PPT_Levels; i++)
    if (c->levelIds[i] == type) return i;
  return -1;
}

// A shape's text body: its first child when that is typed by a text type.
Edr_Obj textBodyOf(PPT_SaveContext *c, Edr_Obj shape) {
  Edr_Obj first = objFirstChild(shape);
  return first != nullptr && isTextType(c, groupType(c->doc, first)) ? first : nullptr;
}

// Every group reached from the root shape group, descending only into
// groups whose private data marks them as group containers.
int countShapes(PPT_SaveContext *c, Edr_Obj group, uint32_t *count, int depth) {
  if (group == nullptr || !PPT_isGroupObject(group)) return 0;
  if (depth > PPT_Save_MaxDepth) return 17;
  // The count sizes the shape-id map before anything is written. This walk therefore has to reach
  // at least the groups processContainer will write. Text bodies directly below a group container
  // are counted too although they are not written as shapes, which merely leaves spare entries.
  if (*count == 0xFFFFFFFFu) return 17;
  (*count)++;
  PPT_ShapePrivData *p = nullptr;
  int err = shapePriv(c->doc, group, &p);
  // A shape without private data, or with a groupOffset of -1, is a leaf here just as in
  // processContainer. Its children are not shapes of the drawing.
  if (err != 0 || p == nullptr || p->groupOffset == -1) return err;
  for (Edr_Obj child = objFirstChild(group); err == 0 && child != nullptr; child = objNextChild(child))
    err = countShapes(c, child, count, depth + 1);
  return err;
}

/* ---- the record buffer ---- */

int bufferRequestAlloc(PPT_SaveContext *c, uint32_t size) {
  // The buffer belongs to the slide state and is shared by the record writers below, so its
  // contents last only until the next record is prepared. Code that keeps a pointer into it across
  // another request would read moved or overwritten memory.
  PPT_SlideSaveState *s = state(c);
  if (size <= s->capacity) return 0;
  uint32_t capacity = s->capacity == 0 ? 256 : s->capacity;
  // Doubles from 256 until the size fits: a request for 700 bytes goes 256, 512, 1024. The test
  // before the doubling stops the 32-bit capacity from wrapping to 0, which would make this loop
  // endless.
  while (capacity < size) {
    if (capacity > 0x7FFFFFFFu) return 17;
    capacity *= 2;
  }
  // The result goes to a separate variable because a failed realloc leaves the old block alive.
  // The state still owns it, and PPT_SaveSlide_process frees it at the end.
  unsigned char *grown = (unsigned char *)Pal_Mem_realloc(s->buffer, capacity);
  if (grown == nullptr) return Error_OutOfMemory;
  s->buffer = grown;
  s->capacity = capacity;
  return 0;
}

// Clears the requested bytes because the buffer still holds the previous record.
// processShapeClientAnchor relies on this when the model gives no position.
int initialiseBufferForNewRecord(PPT_SaveContext *c, uint32_t size) {
  int err = bufferRequestAlloc(c, size);
  if (err == 0 && size != 0) memset(state(c)->buffer, 0, size);
  return err;
}

int copyRecordToBuffer(PPT_SaveContext *c, Escher_stream *s, uint32_t length) {
  // The length comes from the file, so it is compared with what the stream still holds before
  // memory is requested for it. A damaged length then ends as an error and not as a huge
  // allocation.
  if (length > Escher_stream_remaining(s)) return PPT_Err_Damaged;
  int err = bufferRequestAlloc(c, length);
  if (err == 0) err = Escher_stream_read(s, state(c)->buffer, length);
  return err;
}

// The buffer must already hold h->length bytes. The same header can be passed on from the source
// as long as the body was changed in place and kept its size.
int writeRecordFromBuffer(PPT_SaveContext *c, const Escher_RecordHeader *h) {
  int err = Escher_writeRecordHeader(c->targetDocument, h);
  if (err == 0) err = PPT_Save_write(c, state(c)->buffer, h->length);
  return err;
}

// Adapter handed to Escher_Properties_write, which asks through it for room in the slide's buffer.
// The limit keeps the cast to 32 bits from losing high bits.
int reserveCb(void *data, size_t total) {
  if (total > 0x7FFFFFFFu) return 17;
  return bufferRequestAlloc((PPT_SaveContext *)data, (uint32_t)total);
}

// Maps a source shape id to the id it was written with. An id with no entry is returned unchanged,
// so a rule naming a shape that was not written keeps its old number. The answer is complete only
// once the shape tree has been written, because processShape fills the map.
int32_t convertShapeId(const PPT_SlideSaveState *s, int32_t id) {
  for (uint32_t i = 0; i < s->mapCount; i++)
    if (s->map[i].oldId == id && s->map[i].newId != -1) return s->map[i].newId;
  return id;
}

// Position relative to the header of the target drawing container, the same base that
// sourceDrawing gives for offsets in the source. With that header at 1000, targetOrigin is 992,
// and a record starting at 1008 gets 1008 - 992 - 8 = 8.
uint32_t targetOffset(PPT_SaveContext *c) { return PPT_Save_tell(c) - state(c)->targetOrigin - 8; }

/* ---- properties and anchor ---- */

int isArrayProperty(uint32_t id) {
  // For these ids convertProperty passes the model's elements on with their count and size. An
  // array value of another id is taken as one raw property record with an 8-byte head.
  static const uint16_t ids[] = {325, 326, 337, 338, 341, 342, 343, 407, 463,
                                 899, 928, 1284, 1288, 1359, 1423, 1487, 1551};
  for (uint16_t v : ids)
    if (v == id) return 1;
  return 0;
}

// The raw properties of a "Drawing_Unknown" value, or of one raw record.
int addRawProperties(Escher_Properties *set, const unsigned char *b, uint32_t length) {
  int err = 0;
  // Since at never passes length, the unsigned subtraction cannot wrap. Fewer than 8 bytes left
  // over at the end are ignored.
  for (uint32_t at = 0; err == 0 && length - at >= 8;) {
    uint32_t id = le16(b + at), flags = le16(b + at + 2), value = le32(b + at + 4);
    at += 8;
    if (flags & Escher_PropFlag_Complex) {
      // The data of a complex property follows its own 8-byte entry directly. With length 20 and a
      // first entry whose value is 12, at becomes 8, the 12 remaining bytes are taken, at becomes
      // 20 and the loop ends.
      if (value > length - at) return PPT_Err_Damaged;
      err = Escher_Properties_addPropertyData(set, id, flags, value, b + at);
      at += value;
    } else {
      err = Escher_Properties_addPropertyNumber(set, id, value);
    }
  }
  return err;
}

// Carries both the save context and the property set through the single data pointer of the style
// rule's callback.
struct OptBuild {
  PPT_SaveContext *c;
  Escher_Properties *set;
};

int countProperty(Edr_Style_Property *, int, void *data, int *) {
  (*(uint32_t *)data)++;
  return 0;
}

int convertProperty(Edr_Style_Property *p, int, void *data, int *) {
  OptBuild *b = (OptBuild *)data;
  int32_t type = Edr_Style_getPropertyType(p);
  uint16_t kind = Edr_Style_getPropertyValue(p);
  // This value holds properties as raw bytes, possibly several, so they are unpacked one by one
  // and not run through the type conversion below.
  if (type == Edr_StyleP_Drawing_Unknown) {
    int32_t count = 0, size = 0;
    const unsigned char *bytes = (const unsigned char *)Edr_Style_getPropertyArray(p, &count, &size);
    if (bytes == nullptr || count < 0 || size != 1) return 0;
    return addRawProperties(b->set, bytes, (uint32_t)count);
  }
  uint32_t id = Escher_convertPropTypeEdrToEscher((uint32_t)type);
  // A model property with no drawing counterpart is skipped without an error, as inline rules may
  // also hold other kinds of style.
  if (id == 0xFFFFFFFFu) return 0;
  switch (kind) {
  case Edr_StyleV__Number:
    return Escher_Properties_addPropertyNumber(b->set, id, (uint32_t)Edr_Style_getPropertyNumber(p));
  case Edr_StyleV__Color: {
    // Red goes into the lowest byte: the colour (255, 128, 0) becomes 0x000080FF. The fourth
    // component is not written.
    const uint8_t *rgba = Edr_Style_getPropertyColor(p);
    return Escher_Properties_addPropertyNumber(b->set, id, (uint32_t)rgba[0] | (uint32_t)rgba[1] << 8 |
                                                               (uint32_t)rgba[2] << 16);
  }
  case Edr_StyleV__String: {
    uint16_t *text = Edr_Style_getPropertyString(p);
    if (text == nullptr) return Error_OutOfMemory;
    int err = Escher_Properties_addPropertyUnicode(b->set, id, text, b->c->engine);
    // The string was handed over by the getter, so it is freed here on success and on failure
    // alike.
    Pal_Mem_free(text);
    return err;
  }
  case Edr_StyleV__Array: {
    int32_t count = 0, size = 0;
    const unsigned char *bytes = (const unsigned char *)Edr_Style_getPropertyArray(p, &count, &size);
    if (bytes == nullptr || count < 0 || size <= 0) return 0;
    if (isArrayProperty(id)) return Escher_Properties_addPropertyArray(b->set, id, (uint32_t)count, (uint32_t)size, bytes);
    if (size != 1 || count < 8) return 0;
    // The value is laid out as one raw record: flags at byte 2, data length at byte 4, data from
    // byte 8. The length has to fit in the bytes after the head; with count 20 it may be at most
    // 12. The id comes from the property's type and not from the record.
    uint32_t length = le32(bytes + 4);
    if (length > (uint32_t)count - 8) return PPT_Err_Damaged;
    return Escher_Properties_addPropertyData(b->set, id, le16(bytes + 2), length, bytes + 8);
  }
  default:
    Debug_printf("PPT_SaveSlide_process: Warning: Unhandled property: type=%d\n", (int)type);
    return 0;
  }
}

// Builds the shape's property record entirely from the model's inline style; nothing is taken from
// the source record. One pass over the rule counts the properties to size the set and a second
// pass converts them.
int processShapeOPT(PPT_SaveContext *c) {
  PPT_SlideSaveState *s = state(c);
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupInlineStyleRule(c->doc, s->shape, &rule);
  uint32_t count = 0;
  if (err == 0 && rule != nullptr) err = Edr_StyleRule_foreachProperty(rule, countProperty, &count);
  // A shape with no inline properties still gets a set with room for one, so that an empty
  // property record can be written.
  Escher_Properties *set = err == 0 ? Escher_Properties_allocate(count != 0 ? count : 1) : nullptr;
  if (err == 0 && set == nullptr) err = Error_OutOfMemory;
  OptBuild build = {c, set};
  if (err == 0 && rule != nullptr) err = Edr_StyleRule_foreachProperty(rule, convertProperty, &build);
  Edr_StyleRule_destroy(rule);
  uint32_t bytes = 0, entries = 0;
  // The address of the buffer pointer is passed because reserveCb may move the buffer while the
  // set is being written.
  if (err == 0) err = Escher_Properties_write(set, &s->buffer, reserveCb, c, &bytes, &entries);
  Escher_Properties_destroy(set);
  if (err != 0) return err;
  // The record's instance holds the number of entries and its length the bytes written, so the
  // header can be made only after the set has been serialised. The mask keeps the count within the
  // 12 bits the header has for it.
  Escher_RecordHeader h = {3, (uint16_t)(entries & 0xFFF), Escher_FOPT, bytes};
  return writeRecordFromBuffer(c, &h);
}

// Converts 16.16 fixed-point inches to master units, 576 to the inch, rounding to nearest: 65536
// gives 576 and 98304 gives 864. The product is taken in 64 bits, and a result outside 16 bits is
// held at the limit, since the anchor stores 16-bit values.
int16_t toMaster(int32_t v) {
  int64_t m = ((int64_t)v * 576 + 0x8000) >> 16;
  if (m > INT16_MAX) m = INT16_MAX;
  if (m < INT16_MIN) m = INT16_MIN;
  return (int16_t)m;
}

// Limits a sum of two 16-bit values, so that a shape near the edge of the range does not wrap to
// the opposite side.
int16_t clamp16(int64_t v) { return (int16_t)(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v); }

int processShapeClientAnchor(PPT_SaveContext *c) {
  PPT_SlideSaveState *s = state(c);
  int err = initialiseBufferForNewRecord(c, 8);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_Obj_getGroupAttrStyleRule(c->doc, s->shape, &rule);
  if (err != 0) return err;
  // The style rule packs two numbers into a property: value is the horizontal one and extra the
  // vertical one, for the position as for the size. If either property is absent the anchor stays
  // the zeros set above.
  const Edr_Style_Property *pos = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorPos);
  const Edr_Style_Property *size = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorSize);
  if (pos != nullptr && size != nullptr) {
    int16_t top = toMaster(pos->extra.i), left = toMaster(pos->value.i);
    // Width and height are converted separately and then added to the rounded corner. An inch-wide
    // shape at half an inch gives left 288 and right 288 + 576 = 864.
    int16_t right = clamp16((int64_t)left + toMaster(size->value.i));
    int16_t bottom = clamp16((int64_t)top + toMaster(size->extra.i));
    // The record's order is top, left, right, bottom, which differs from the order in which the
    // values are computed.
    put16(s->buffer, (uint16_t)top);
    put16(s->buffer + 2, (uint16_t)left);
    put16(s->buffer + 4, (uint16_t)right);
    put16(s->buffer + 6, (uint16_t)bottom);
  }
  Edr_StyleRule_destroy(rule);
  Escher_RecordHeader h = {0, 0, Escher_ClientAnchor, 8};
  return writeRecordFromBuffer(c, &h);
}

/* ---- shapes ---- */

int processContainer(PPT_SaveContext *c, Edr_Obj group);

// The text of the current shape rebuilt from its body; 0 and an empty slot
// when it has none.
int rebuildShapeText(PPT_SaveContext *c, Edr_Obj body) {
  PPT_SlideSaveState *s = state(c);
  // The slot is emptied first because it is shared by the shapes of the slide. Without this a
  // shape with no body would be given the text of the one before it.
  PPT_slideText_finalise(&s->text);
  if (body == nullptr) return 0;
  return PPT_Save_updateText(c, body, &s->text);
}

// Text and both run lists are needed to write the atoms. When one is missing, an existing text box
// is copied from the source and a new shape is written without one.
int hasWholeText(const PPT_TextSlot *t) {
  return t->text != nullptr && t->length != 0 && t->paraRuns != nullptr && t->charRuns != nullptr;
}

int writeTextAtoms(PPT_SaveContext *c) {
  int err = PPT_Save_writeTextData(c, &state(c)->text);
  if (err == 0) err = PPT_Save_writeStyleTextProp(c, &state(c)->text);
  return err;
}

// First of the three passes over a text box. It only notes whether a special-info atom exists,
// because the comparison of the texts is needed for that case alone.
int processShapeClientTextBoxCbSpecialInfoPresent(void *data, Escher_Iterator *, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  if (h->type == PPT_RT_TextSpecialInfoAtom) state(c)->specialInfo = 1;
  return 0;
}

int processShapeClientTextBoxCbTextChanged(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  if (h->type != PPT_RT_TextCharsAtom && h->type != PPT_RT_TextBytesAtom) return 0;
  // A chars atom stores two bytes to a unit and a bytes atom one, so both lengths are brought to
  // units before they are compared with the rebuilt text.
  uint32_t units = h->type == PPT_RT_TextCharsAtom ? h->length / 2 : h->length;
  // Different lengths settle the matter. Past this test units equals the slot's length, which
  // keeps the indexing of s->text.text below in range.
  if (units != s->text.length) {
    s->textChanged = 1;
    return 0;
  }
  int err = copyRecordToBuffer(c, it->stream, h->length);
  for (uint32_t i = 0; err == 0 && i < units; i++) {
    uint16_t u = h->type == PPT_RT_TextCharsAtom ? le16(s->buffer + 2 * i) : s->buffer[i];
    if (u != s->text.text[i]) s->textChanged = 1;
  }
  return err;
}

// The writing pass keeps the source's order of records and swaps in the rebuilt text and style
// atoms where the old ones stood. Records it does not know are copied through.
int processShapeClientTextBoxCb(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  switch (h->type) {
  case PPT_RT_TextCharsAtom:
  case PPT_RT_TextBytesAtom: return PPT_Save_writeTextData(c, &s->text);
  case PPT_RT_StyleTextPropAtom: return PPT_Save_writeStyleTextProp(c, &s->text);
  case PPT_RT_TextSpecialInfoAtom:
    // The special-info atom describes stretches of the text by character counts, so it is kept
    // only while the text is unchanged. After an edit its counts would no longer fit and it is
    // left out.
    if (s->textChanged) return 0;
    return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  default: return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  }
}

int processShapeCbSpContainer(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  switch (h->type) {
  // The whole record is copied and only its first four bytes, the shape id, may be replaced, so
  // the shape's flags stay as the source has them. Both ids are remembered for the map entry that
  // processShape adds.
  case Escher_FSP: {
    if (h->length < 8) return PPT_Err_Damaged;
    int err = copyRecordToBuffer(c, it->stream, h->length);
    if (err != 0) return err;
    s->oldId = (int32_t)le32(s->buffer);
    if (s->rewrite) {
      s->newId = (int32_t)s->nextShapeId++;
      put32(s->buffer, (uint32_t)s->newId);
    } else {
      s->newId = s->oldId;
    }
    return writeRecordFromBuffer(c, h);
  }
  case Escher_FOPT: return processShapeOPT(c);
  case Escher_ClientAnchor: return processShapeClientAnchor(c);
  case Escher_ClientTextbox: {
    Edr_Obj first = objFirstChild(s->shape);
    int32_t id = 0;
    if (PPT_isGroupObject(first)) {
      // The walk reaches children that nobody has claimed, and the id query needs a claimed
      // handle. The reference is dropped at the end of this block.
      PPT_Held held(c->doc, first);
      Edr_Obj_getGroupId(c->doc, first, &id);
    }
    Edr_Obj body = textBodyOf(c, s->shape);
    int err = 0;
    if (id == 0 && body != nullptr) err = rebuildShapeText(c, body);
    if (err != 0) return err;
    // A body with a group id is not rewritten here, and neither is one that yields no complete
    // text. In both cases the source's text box goes over whole, and its length in h is already
    // right.
    if (id != 0 || body == nullptr || !hasWholeText(&s->text))
      return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
    // The body is iterated up to three times, so its start is kept and sought again before each
    // later pass.
    uint32_t body0 = Escher_stream_tell(it->stream);
    s->specialInfo = 0;
    s->textChanged = 0;
    err = PPT_Save_pushContainer(c, h);
    if (err == 0) err = Escher_iteratorStart(it->stream, h->length, processShapeClientTextBoxCbSpecialInfoPresent, c);
    if (err == 0 && s->specialInfo) {
      err = Escher_stream_seek(it->stream, body0, 0);
      if (err == 0) err = Escher_iteratorStart(it->stream, h->length, processShapeClientTextBoxCbTextChanged, c);
    }
    if (err == 0) err = Escher_stream_seek(it->stream, body0, 0);
    if (err == 0) err = Escher_iteratorStart(it->stream, h->length, processShapeClientTextBoxCb, c);
    if (err == 0) err = PPT_Save_popContainer(c);
    return err;
  }
  default: return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  }
}

// A shape built from the model alone.
int writeNewShape(PPT_SaveContext *c) {
  PPT_SlideSaveState *s = state(c);
  char *name = nullptr;
  int32_t type = groupType(c->doc, s->shape);
  // The shape type is found through the name of the group's type. An untyped or unnamed group ends
  // the save with 19, since no shape record could be made for it.
  int err = type != 0 ? Edr_Dict_getCharString(c->doc, type, &name) : 19;
  int shapeType = -1;
  if (err == 0) err = name != nullptr ? Escher_Shape_convertNameToType(name, &shapeType) : 19;
  Pal_Mem_free(name);
  if (err != 0) return err;
  // oldId stays at the -1 set by processShape, as there is no former number for a connection rule
  // to refer to.
  s->newId = (int32_t)s->nextShapeId++;
  unsigned char fsp[8];
  put32(fsp, (uint32_t)s->newId);
  put32(fsp + 4, 0x00000A00);
  Escher_RecordHeader h = {2, (uint16_t)shapeType, Escher_FSP, 8};
  err = Escher_writeRecord(c->targetDocument, &h, fsp);
  if (err == 0) err = processShapeOPT(c);
  Edr_Obj body = textBodyOf(c, s->shape);
  if (err == 0) err = rebuildShapeText(c, body);
  if (err == 0 && hasWholeText(&s->text)) {
    // The length is not known yet, so the container is opened with 0 and popContainer fills it in
    // once the atoms are written.
    Escher_RecordHeader box = {15, 0, Escher_ClientTextbox, 0};
    err = PPT_Save_pushContainer(c, &box);
    unsigned char header[4];
    put32(header, PPT_TxOther);
    Escher_RecordHeader th = {0, 0, PPT_RT_TextHeaderAtom, 4};
    if (err == 0) err = Escher_writeRecord(c->targetDocument, &th, header);
    if (err == 0) err = writeTextAtoms(c);
    if (err == 0) err = PPT_Save_popContainer(c);
  }
  if (err == 0) err = processShapeClientAnchor(c);
  return err;
}

int countBlipReference(PPT_SaveContext *c, Edr_Obj shape) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupInlineStyleRule(c->doc, shape, &rule);
  if (err != 0 || rule == nullptr) return err;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_pib);
  // At most one reference is counted for a shape: the fill's blip is looked at only when there is
  // no numeric picture property.
  if (p == nullptr || p->valueCode != Edr_StyleV__Number) p = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_fillBlip);
  if (p != nullptr && p->valueCode == Edr_StyleV__Number) {
    uint32_t v = (uint32_t)p->value.i;
    // Some values carry the index in the low 16 bits with all the high bits set: 0xFFFF0003 is
    // taken as index 3. Smaller values are used as they are.
    if (v >= 0xFFFF0000u) v &= 0xFFFF;
    err = PPT_Save_addToBlipInfo(c, v);
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

int processShape(PPT_SaveContext *c, Edr_Obj shape) {
  PPT_SlideSaveState *s = state(c);
  // Keeps the shape claimed for the whole function, as the model calls further down need a held
  // handle. The destructor releases it on each early return.
  PPT_Held held(c->doc, shape);
  PPT_ShapePrivData *p = nullptr;
  int err = shapePriv(c->doc, shape, &p);
  if (err != 0) return err;
  s->shape = shape;
  // A new id is given when the slide is new, when the shape has no private data or when it is
  // marked as new. Otherwise the source id is kept, and with it whatever in the slide refers to
  // the shape.
  s->rewrite = s->isNew || p == nullptr || p->isNew;
  if (p != nullptr) {
    // Taken before the container is opened, so the offset names the container's header. It becomes
    // the current offset only in the index update after the save.
    p->newShapeOffset = (int32_t)targetOffset(c);
  } else {
    PPT_NewShape *n = (PPT_NewShape *)Pal_Mem_malloc(sizeof *n);
    if (n == nullptr) return Error_OutOfMemory;
    // The list entry outlives the local hold above, so it claims a reference of its own. On
    // failure the node is freed at once because it is not yet linked.
    err = Edr_Object_claimReference(c->doc, shape);
    if (err != 0) {
      Pal_Mem_free(n);
      return err;
    }
    n->shape = shape;
    n->shapeOffset = (int32_t)targetOffset(c);
    n->next = c->newShapes;
    c->newShapes = n;
  }
  s->oldId = s->newId = -1;
  // shapeOffset is relative to the drawing the shape was read from and means something only if
  // that is the drawing being rewritten. A shape that came from another slide is therefore built
  // from the model, even though it has private data.
  if (p != nullptr && p->slideId == s->slideId) {
    Escher_RecordHeader h;
    err = Escher_stream_seek(c->document, (int64_t)s->sourceDrawing + (uint32_t)p->shapeOffset, 0);
    // The record found at the stored offset must be a shape container. This check catches an
    // offset that no longer fits the source before any of its contents are written.
    if (err == 0) err = Escher_readRecordHeader(c->document, &h);
    if (err == 0 && h.type != Escher_SpContainer) err = PPT_Err_Damaged;
    if (err == 0) err = PPT_Save_pushContainer(c, &h);
    uint32_t span = h.length < Escher_stream_remaining(c->document) ? h.length : Escher_stream_remaining(c->document);
    if (err == 0) err = Escher_iteratorStart(c->document, span, processShapeCbSpContainer, c);
  } else {
    Escher_RecordHeader h = {15, 0, Escher_SpContainer, 0};
    err = PPT_Save_pushContainer(c, &h);
    if (err == 0) err = writeNewShape(c);
  }
  // Shapes that keep their id add no reference here; rewritten ones do, since they are additional
  // users of the picture.
  if (err == 0 && s->rewrite) err = countBlipReference(c, shape);
  if (err == 0) {
    // Guards the array sized by countShapes: a tree that yields more shapes than were counted
    // stops the save and does not write past the map.
    if (s->mapCount >= s->mapCapacity) return 17;
    s->map[s->mapCount].oldId = s->oldId;
    s->map[s->mapCount].newId = s->newId;
    s->mapCount++;
  }
  if (err == 0) err = PPT_Save_popContainer(c);
  PPT_slideText_finalise(&s->text);
  return err;
}

// Writes a group with its members, or a single shape when the object is no group container. It
// recurses in model order and seeks the source for each object by its own offset, so shapes
// reordered in the model come out in their new order.
int processContainer(PPT_SaveContext *c, Edr_Obj group) {
  PPT_SlideSaveState *s = state(c);
  PPT_ShapePrivData *p = nullptr;
  int err = shapePriv(c->doc, group, &p);
  if (err != 0) return err;
  if (p == nullptr) return processShape(c, group);
  if (p->groupOffset == -1) {
    p->newGroupOffset = -1;
    p->newShapeOffset = -1;
    return processShape(c, group);
  }
  if (s->depth >= PPT_Save_MaxDepth) return 17;
  // As for shapes, the offset is noted before the container is opened and so points at its header.
  p->newGroupOffset = (int32_t)targetOffset(c);
  s->depth++;
  // Header for a group from another slide. A group of this slide replaces it with the source's
  // header, keeping that record's version and instance.
  Escher_RecordHeader h = {15, 0, Escher_SpgrContainer, 0};
  if (p->slideId == s->slideId) {
    err = Escher_stream_seek(c->document, (int64_t)s->sourceDrawing + (uint32_t)p->groupOffset, 0);
    if (err == 0) err = Escher_readRecordHeader(c->document, &h);
    if (err == 0 && h.type != Escher_SpgrContainer) err = PPT_Err_Damaged;
  }
  if (err == 0) err = PPT_Save_pushContainer(c, &h);
  // A group object stands for two things in the file: the container and, as its first member, the
  // shape record describing the group itself. That shape has to come before the children.
  if (err == 0) err = processShape(c, group);
  for (Edr_Obj child = objFirstChild(group); err == 0 && child != nullptr; child = objNextChild(child)) {
    // Text bodies are children in the model but not shapes in the file; the text box of their
    // shape already holds them.
    if (!PPT_isGroupObject(child) || isTextType(c, groupType(c->doc, child))) continue;
    err = processContainer(c, child);
  }
  if (err == 0) err = PPT_Save_popContainer(c);
  s->depth--;
  return err;
}

/* ---- the drawing ---- */

int processCbSolverContainer(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  int err = copyRecordToBuffer(c, it->stream, h->length);
  if (err != 0) return err;
  uint32_t n = h->length;
  // Replaces the id at a byte position if four whole bytes lie there. It depends on the shape tree
  // having been written earlier in the drawing, as the map is empty before that.
  auto convertAt = [&](uint32_t at) {
    if (at + 4 <= n) put32(s->buffer + at, (uint32_t)convertShapeId(s, (int32_t)le32(s->buffer + at)));
  };
  switch (h->type) {
  case 0xF012: // connector rule
    if (n < 16) return PPT_Err_Damaged;
    convertAt(4);
    convertAt(8);
    convertAt(12);
    break;
  case 0xF013: { // align rule
    if (n < 12) return PPT_Err_Damaged;
    uint32_t count = le32(s->buffer + 8);
    // The count comes from the file and is bounded by the record's real length, in 64 bits so that
    // the product cannot wrap. With n 20 and a count of 5, the ids at 12 and 16 are converted and
    // the third, ending at 24, stops the loop.
    for (uint32_t i = 0; i < count && 12 + 4 * (uint64_t)i + 4 <= n; i++) convertAt(12 + 4 * i);
    break;
  }
  case 0xF014: // arc rule
  case 0xF017: // callout rule
    if (n < 8) return PPT_Err_Damaged;
    convertAt(4);
    break;
  default: break;
  }
  return writeRecordFromBuffer(c, h);
}

// Writes a group container holding one shape container with a zero rectangle and a group shape
// record. The inner container has to be closed before the outer, since popContainer works on the
// innermost one.
int writeEmptyGroup(PPT_SaveContext *c) {
  PPT_SlideSaveState *s = state(c);
  Escher_RecordHeader group = {15, 0, Escher_SpgrContainer, 0};
  Escher_RecordHeader shape = {15, 0, Escher_SpContainer, 0};
  int err = PPT_Save_pushContainer(c, &group);
  if (err == 0) err = PPT_Save_pushContainer(c, &shape);
  unsigned char spgr[16] = {0};
  Escher_RecordHeader fspgr = {1, 0, Escher_FSPGR, 16};
  if (err == 0) err = Escher_writeRecord(c->targetDocument, &fspgr, spgr);
  unsigned char fsp[8];
  put32(fsp, s->nextShapeId++);
  put32(fsp + 4, 0x00000005); // a group, the drawing's top one
  Escher_RecordHeader h = {2, 0, Escher_FSP, 8};
  if (err == 0) err = Escher_writeRecord(c->targetDocument, &h, fsp);
  if (err == 0) err = PPT_Save_popContainer(c);
  if (err == 0) err = PPT_Save_popContainer(c);
  return err;
}

int processCbDgContainer(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  switch (h->type) {
  case Escher_FDG:
    // The position is that of the record's header, noted before the copy. The copied counts are
    // provisional; processCbPPDrawingGroup overwrites them once the shapes are known.
    s->fdgPosition = PPT_Save_tell(c);
    return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  case Escher_SpgrContainer:
    // A drawing without shapes in the model (a slide just added) keeps only
    // the group every drawing has.
    if (s->root == nullptr) return writeEmptyGroup(c);
    // The source's shape tree is not walked here: the model's tree is written whole in its place,
    // and deleted shapes disappear simply because nothing visits them.
    return processContainer(c, s->root);
  // The rules are rewritten one by one, because the ids they name may have changed while the shape
  // tree was written.
  case Escher_SolverContainer: {
    int err = PPT_Save_pushContainer(c, h);
    if (err == 0) err = Escher_iteratorStart(it->stream, h->length, processCbSolverContainer, c);
    if (err == 0) err = PPT_Save_popContainer(c);
    return err;
  }
  default: return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  }
}

int processCbPPDrawingGroup(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  PPT_SlideSaveState *s = state(c);
  if (h->type != Escher_DgContainer) return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  // The stream stands just behind the header, so 8 bytes back is the header itself, the base of
  // the shape and group offsets in the source.
  s->sourceDrawing = Escher_stream_tell(it->stream) - 8;
  int err = PPT_Save_pushContainer(c, h);
  if (err != 0) return err;
  // After the push the position is 8 past the header. Subtracting 16 gives the header minus 8, the
  // form targetOffset expects.
  s->targetOrigin = PPT_Save_tell(c) - 16;
  err = Escher_iteratorStart(it->stream, h->length, processCbDgContainer, c);
  if (err == 0) err = PPT_Save_popContainer(c);
  if (err == 0 && s->fdgPosition >= 0) {
    uint32_t end = PPT_Save_tell(c);
    unsigned char b[8];
    // The shape count and the id counter are known only now, so they are patched into the drawing
    // record, whose body starts 8 bytes past fdgPosition.
    put32(b, s->mapCount);
    put32(b + 4, s->nextShapeId);
    err = Ole_stream_seekX(c->targetDocument, s->fdgPosition + 8, 0);
    if (err == 0) err = PPT_Save_write(c, b, 8);
    // The target must go back to its end. Otherwise the next record would be written over the
    // shapes.
    if (err == 0) err = Ole_stream_seekX(c->targetDocument, end, 0);
  }
  return err;
}

// Within a slide only the drawing is opened and rewritten. The slide's other records are copied
// from the source as they stand.
int processCbSlide(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  PPT_SaveContext *c = (PPT_SaveContext *)data;
  if (h->type != PPT_RT_Drawing) return PPT_Save_copyRecord(c, it->stream, c->targetDocument, h);
  int err = PPT_Save_pushContainer(c, h);
  if (err == 0) err = Escher_iteratorStart(it->stream, h->length, processCbPPDrawingGroup, c);
  if (err == 0) err = PPT_Save_popContainer(c);
  return err;
}

/* ---- rebuilding a text ---- */

struct RawEntry {
  int kind; // 1 paragraph, 2 span, 0 another group
  Edr_Obj group;
  const unsigned char *raw;
};

// State of one text rebuild. The tail pointers address the link where the next run goes, starting
// at the list heads, so appending needs no special case for the first run. The rules are owned and
// replaced as paragraphs and spans open; the finished text and runs pass to the slot.
struct TextBuild {
  PPT_SaveContext *c;
  RawEntry stack[PPT_Save_MaxDepth];
  int depth;
  uint16_t *text;
  uint32_t length, capacity;
  PPT_ParaRun *paraRuns, **paraTail, *para;
  PPT_CharRun *charRuns, **charTail, *chars;
  Edr_Obj paraFrom, charFrom; // the groups the current runs came from
  Edr_Obj paragraph;          // the current paragraph
  int level;
  Edr_StyleRule *paraRule, *spanRule;
  int err;
};

// Searches from the top of the stack, so the nearest enclosing span wins when spans are nested.
const RawEntry *innermost(const TextBuild *b, int kind) {
  for (int i = b->depth - 1; i >= 0; i--)
    if (b->stack[i].kind == kind) return &b->stack[i];
  return nullptr;
}

template <typename Run>
Run *newRun(const unsigned char *raw) {
  uint32_t rawLength = raw != nullptr ? le32(raw) : 0;
  // The raw bytes are stored behind the struct in the same allocation, so freeing the run frees
  // them too. Zeroed memory gives a run with no text counted, no style flags and no successor.
  Run *r = (Run *)Pal_Mem_calloc(1, sizeof(Run) + rawLength);
  if (r == nullptr) return nullptr;
  r->rawLength = rawLength;
  if (rawLength != 0) memcpy(r->raw, raw + 4, rawLength);
  return r;
}

// Opens a run when the text has moved to another paragraph group, then brings the run's alignment
// in line with the model. The source bytes are the starting point, so attributes the model does
// not show survive.
int setParaStyle(TextBuild *b) {
  const RawEntry *e = innermost(b, 1);
  Edr_Obj from = e != nullptr ? e->group : nullptr;
  if (b->para == nullptr || from != b->paraFrom) {
    PPT_ParaRun *r = newRun<PPT_ParaRun>(e != nullptr ? e->raw : nullptr);
    if (r == nullptr) return Error_OutOfMemory;
    r->level = (uint16_t)(b->level < 0 ? 0 : b->level);
    if (r->rawLength != 0) PPT_readParaStyle(r->raw, r->rawLength, &r->style);
    *b->paraTail = r;
    b->paraTail = &r->next;
    b->para = r;
    b->paraFrom = from;
  }
  PPT_ParaRun *r = b->para;
  const Edr_Style_Property *p = b->paraRule != nullptr ? Edr_StyleRule_getProperty(b->paraRule, Edr_StyleP_TextAlign) : nullptr;
  if (p == nullptr) {
    if (r->style.flags & PPT_Para_Alignment) {
      r->style.flags &= (uint16_t)~PPT_Para_Alignment;
      // A rawLength of 0 discards the source bytes, which no longer agree with the style. It
      // happens only on a real difference, so an untouched paragraph keeps its original bytes.
      r->rawLength = 0;
    }
    return 0;
  }
  int align = -1;
  switch (p->valueCode) {
  case Edr_StyleV_Left: align = 0; break;
  case Edr_StyleV_Center: align = 1; break;
  case Edr_StyleV_Right: align = 2; break;
  case Edr_StyleV_Justify: align = 3; break;
  // An alignment outside the four known ones leaves the run as it was read.
  default: return 0;
  }
  if (!(r->style.flags & PPT_Para_Alignment) || r->style.alignment != align) {
    r->style.flags |= PPT_Para_Alignment;
    r->style.alignment = (uint16_t)align;
    r->rawLength = 0;
  }
  return 0;
}

// Looks up a font name in the presentation's table. A name the table lacks gives 0, its first
// entry; -1 means that no name string could be obtained, which the caller reports as out of
// memory.
int findFont(const PPT_SaveContext *c, const Edr_Style_Property *p) {
  uint16_t *name = Edr_Style_getPropertyString(p);
  if (name == nullptr) return -1;
  size_t n = 0;
  while (name[n] != 0) n++;
  int found = 0;
  for (uint32_t i = 0; i < c->fontCount && found == 0; i++) {
    size_t k = 0;
    while (k < n && k < 32 && c->fonts[i].name[k] == name[k]) k++;
    // Table names hold at most 32 units and may fill them without a terminator, hence the separate
    // case for 32. The check for the closing zero stops a name from matching a longer one that
    // begins with it.
    if (k == n && (n == 32 || c->fonts[i].name[n] == 0)) found = (int)i;
  }
  Pal_Mem_free(name);
  return found;
}

// Does for character runs what setParaStyle does for paragraph runs: a new span group opens a new
// run from its source bytes, then font, size, colour and style bits are compared with the model.
// Any difference updates the style and drops the raw bytes.
int setCharStyle(TextBuild *b) {
  const RawEntry *e = innermost(b, 2);
  Edr_Obj from = e != nullptr ? e->group : nullptr;
  if (b->chars == nullptr || from != b->charFrom) {
    PPT_CharRun *r = newRun<PPT_CharRun>(e != nullptr ? e->raw : nullptr);
    if (r == nullptr) return Error_OutOfMemory;
    if (r->rawLength != 0) PPT_readCharStyle(r->raw, r->rawLength, &r->style);
    *b->charTail = r;
    b->charTail = &r->next;
    b->chars = r;
    b->charFrom = from;
  }
  PPT_CharRun *r = b->chars;
  PPT_CharStyle *s = &r->style;
  const Edr_StyleRule *rule = b->spanRule;
  auto get = [&](int32_t type) { return rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr; };
  const PPT_SaveContext *c = b->c;
  // The font.
  const Edr_Style_Property *p = get(Edr_StyleP_FontFamily);
  if (p != nullptr && p->valueCode == Edr_StyleV__String) {
    int font = findFont(c, p);
    if (font < 0) return Error_OutOfMemory;
    if (!(s->flags & PPT_Char_Font) || s->font != font) {
      s->flags |= PPT_Char_Font;
      s->font = (uint16_t)font;
      r->rawLength = 0;
    }
  } else if (p == nullptr && (s->flags & PPT_Char_Font) && s->font < c->fontCount && c->fonts[s->font].name[0] != 0) {
    // The reader names every font the table has: a missing name was removed.
    s->flags &= (uint8_t)~PPT_Char_Font;
    r->rawLength = 0;
  }
  // The size.
  p = get(Edr_StyleP_FontSize);
  if (p != nullptr && p->valueCode == Edr_StyleV__Length) {
    // Turns 16.16 inches into points: 72 / 65536 is 9 / 8192, and adding 4096 rounds to nearest. A
    // value of 16384, a quarter inch, gives 151552 / 8192, which is 18.
    uint16_t points = (uint16_t)(((int64_t)p->value.i * 9 + 4096) / 8192);
    if (!(s->flags & PPT_Char_Size) || s->size != points) {
      s->flags |= PPT_Char_Size;
      s->size = points;
      r->rawLength = 0;
    }
  } else if (p == nullptr && (s->flags & PPT_Char_Size)) {
    s->flags &= (uint8_t)~PPT_Char_Size;
    r->rawLength = 0;
  }
  // The colour.
  p = get(Edr_StyleP_Color);
  if (p != nullptr) {
    uint32_t colour = 0;
    if (p->valueCode == Edr_StyleV__Color) {
      const uint8_t *rgba = Edr_Style_getPropertyColor(p);
      // A direct colour has 0xFE in the top byte and red in the lowest: pure red becomes
      // 0xFE0000FF. An indexed colour has its index in the top byte and zeros below, so index 3
      // becomes 0x03000000.
      colour = 0xFE000000u + ((uint32_t)rgba[2] << 16) + ((uint32_t)rgba[1] << 8) + rgba[0];
    } else if (p->valueCode == Edr_StyleV__ColorIndex) {
      colour = (p->value.u & 0xFF) << 24;
    } else {
      return 8;
    }
    if (!(s->flags & PPT_Char_Colour) || s->colour != colour) {
      s->flags |= PPT_Char_Colour;
      s->colour = colour;
      r->rawLength = 0;
    }
  } else if (s->flags & PPT_Char_Colour) {
    s->flags &= (uint8_t)~PPT_Char_Colour;
    r->rawLength = 0;
  }
  // Bold, italic and underline.
  struct Bit {
    int32_t type;
    uint16_t on;
    uint8_t bit;
  } bits[] = {{Edr_StyleP_FontWeight, Edr_StyleV_Bold, 1},
              {Edr_StyleP_FontStyle, Edr_StyleV_Italic, 2},
              {Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline, 4}};
  for (const Bit &bit : bits) {
    p = get(bit.type);
    // Unlike font, size and colour, an absent property here leaves the bit as the source had it. A
    // property that is present with another value clears the bit.
    if (p == nullptr) continue;
    if (!(s->flags & PPT_Char_FontStyle)) {
      s->flags |= PPT_Char_FontStyle;
      s->fontStyle = 0;
    }
    uint8_t want = p->valueCode == bit.on ? bit.bit : 0;
    if ((s->fontStyle & bit.bit) != want) {
      s->fontStyle = (uint8_t)((s->fontStyle & ~bit.bit) | want);
      r->rawLength = 0;
    }
  }
  return 0;
}

// Appends units and keeps the text terminated; the extra 1 in the size tests is for that
// terminator. With 60 units held and 10 to add, 71 are needed and the capacity goes from 64 to
// 128. A count of 0 is allowed and yields an empty, terminated string.
int appendText(TextBuild *b, const uint16_t *chars, uint32_t count) {
  if (count > 0x7FFFFFFF - b->length) return 17;
  if (b->length + count + 1 > b->capacity) {
    uint32_t capacity = b->capacity == 0 ? 64 : b->capacity;
    while (capacity < b->length + count + 1) capacity *= 2;
    uint16_t *grown = (uint16_t *)Pal_Mem_realloc(b->text, (size_t)capacity * sizeof(uint16_t));
    if (grown == nullptr) return Error_OutOfMemory;
    b->text = grown;
    b->capacity = capacity;
  }
  if (count != 0) memcpy(b->text + b->length, chars, (size_t)count * sizeof(uint16_t));
  b->length += count;
  b->text[b->length] = 0;
  return 0;
}

// Clearing the pointer matters because PPT_Save_updateText destroys both rules once more at the
// end, and a stale pointer would be freed twice.
void dropRule(Edr_StyleRule **rule) {
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
}

// There is no bounds test here: updateText_preCb has already refused a depth of PPT_Save_MaxDepth.
void pushRawStyleData(TextBuild *b, const RawEntry &e) { b->stack[b->depth++] = e; }

uint16_t unitAt(const unsigned char *units, uint32_t i) {
  // Copied with memcpy because the block is addressed as plain bytes, and a direct 16-bit read
  // would assume an alignment.
  uint16_t u;
  memcpy(&u, units + 2 * (size_t)i, 2);
  return u;
}

// A text read from the file whose symbol-font characters show as what they
// draw gets back the characters the file holds: where the text still shows
// what it was read as, at its start and at its end (what was typed between
// stays as typed).
void restoreSourceChars(Edr *doc, Edr_Obj obj, uint16_t *t, uint32_t n) {
  const unsigned char *block = nullptr;
  if (t == nullptr || privData(doc, obj, sourceTextPrivDataCopier, &block) != 0 || block == nullptr) return;
  uint32_t count;
  memcpy(&count, block, 4);
  // The block is a count, then that many source units, then as many shown units.
  const unsigned char *source = block + 4, *shown = block + 4 + (size_t)count * 2;
  uint32_t head = 0, tail = 0;
  while (head < n && head < count && t[head] == unitAt(shown, head)) {
    t[head] = unitAt(source, head);
    head++;
  }
  // The tail may not reach into what the head has matched. With shown ABCDE and text ABXDE the
  // head covers A and B, the tail E and D, and X stays. With shown AAA and text AAAA the head uses
  // up all three, so the fourth A is left as typed.
  while (tail < n - head && tail < count - head && t[n - 1 - tail] == unitAt(shown, count - 1 - tail)) {
    t[n - 1 - tail] = unitAt(source, count - 1 - tail);
    tail++;
  }
}

// Called as the walk enters an object. A group is classed as paragraph, span or other and pushed;
// a text is appended and counted into the current runs. Errors travel through b->err with the stop
// flag, as the return value stays 0.
int updateText_preCb(Edr *doc, Edr_Obj obj, int *stop, int *, void *data) {
  TextBuild *b = (TextBuild *)data;
  int err = 0;
  if (Edr_Obj_isGroup(doc, obj)) {
    if (b->depth >= PPT_Save_MaxDepth) err = 17;
    int32_t type = err == 0 ? groupType(doc, obj) : 0;
    int level = levelOf(b->c, type);
    RawEntry e = {0, obj, rawData(doc, obj)};
    if (err == 0 && level >= 0) {
      e.kind = 1;
      b->level = level;
      b->paragraph = obj;
      dropRule(&b->paraRule);
      // An untyped group inside a paragraph is a span. Outside a paragraph it stays kind 0, but it
      // is pushed all the same so that each group left in updateText_postCb has an entry to pop.
      err = Edr_Obj_getGroupInlineStyleRule(doc, obj, &b->paraRule);
    } else if (err == 0 && type == 0 && b->paragraph != nullptr) {
      e.kind = 2;
      dropRule(&b->spanRule);
      err = Edr_Obj_getGroupInlineStyleRule(doc, obj, &b->spanRule);
    }
    if (err == 0) pushRawStyleData(b, e);
  } else if (Edr_Obj_isText(doc, obj) && b->paragraph != nullptr) {
    uint16_t *t = nullptr;
    err = Edr_Obj_getText(doc, obj, &t);
    // The runs are opened before the text is examined. A paragraph holding nothing but its end
    // mark therefore still gets runs with its own formatting.
    if (err == 0) err = setCharStyle(b);
    if (err == 0) err = setParaStyle(b);
    uint32_t n = 0;
    while (err == 0 && t != nullptr && t[n] != 0) n++;
    if (err == 0) restoreSourceChars(doc, obj, t, n);
    // A text consisting of the paragraph separator alone is the model's end mark. It is not
    // copied, because updateText_postCb writes a carriage return for each paragraph.
    if (err == 0 && !(n == 1 && t[0] == 0x2029)) {
      err = appendText(b, t, n);
      if (err == 0) {
        b->para->count += (int32_t)n;
        b->chars->count += (int32_t)n;
      }
    }
    Pal_Mem_free(t);
  }
  if (err != 0) {
    b->err = err;
    *stop = 1;
  }
  return 0;
}

int updateText_postCb(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  TextBuild *b = (TextBuild *)data;
  if (!Edr_Obj_isGroup(doc, obj) || b->depth == 0) return 0;
  int err = 0;
  if (obj == b->paragraph) {
    // A first paragraph without any text has opened no runs yet, and the return below needs runs
    // to be counted in. The paragraph's entry is still on the stack at this point, so its style is
    // found.
    if (b->para == nullptr) err = setParaStyle(b);
    if (err == 0 && b->chars == nullptr) err = setCharStyle(b);
    static const uint16_t cr = 0x0D;
    if (err == 0) err = appendText(b, &cr, 1);
    if (err == 0) {
      b->para->count++;
      b->chars->count++;
    }
    // Until the next paragraph opens, text is ignored and untyped groups are not taken for spans.
    b->paragraph = nullptr;
    dropRule(&b->paraRule);
  }
  b->depth--;
  dropRule(&b->spanRule);
  if (err != 0) {
    b->err = err;
    *stop = 1;
  }
  return 0;
}

} // namespace

int PPT_Save_updateText(PPT_SaveContext *context, Edr_Obj body, PPT_TextSlot *slot) {
  if (context == nullptr || body == nullptr || slot == nullptr) return Error_MissingArgument;
  // Zeroed heap memory: the empty stack, null runs and null rules the callbacks expect come from
  // the calloc. The fields that must not be zero are set below.
  TextBuild *b = (TextBuild *)Pal_Mem_calloc(1, sizeof(TextBuild));
  if (b == nullptr) return Error_OutOfMemory;
  b->c = context;
  b->paraTail = &b->paraRuns;
  b->charTail = &b->charRuns;
  b->level = -1;
  int stop = 0;
  int err = Edr_Internal_iterate(context->doc, updateText_preCb, updateText_postCb, 0, 1, b, &stop, body);
  if (err == 0) err = b->err;
  Edr_StyleRule_destroy(b->paraRule);
  Edr_StyleRule_destroy(b->spanRule);
  // The old contents go even if the rebuild failed, so after an error the slot is empty and not
  // stale.
  PPT_slideText_finalise(slot);
  // A body without paragraphs still gives the slot a valid empty string in place of a null one.
  if (err == 0 && b->text == nullptr) err = appendText(b, nullptr, 0);
  if (err == 0) {
    // The runs count the final carriage return; the text leaves it out,
    // unless it ends an empty last paragraph, which would then be lost.
    int emptyLast = b->length == 1 || (b->length >= 2 && b->text[b->length - 2] == 0x0D);
    // Either way the runs count one unit more than the text has. Paragraphs "ab" and "c" give 5
    // units, cut to 4, with runs counting 5. "ab" and an empty one give 4 units, kept, with the
    // runs raised to 5. A lone empty paragraph keeps its return, so hasWholeText still accepts it.
    if (b->length != 0 && b->text[b->length - 1] == 0x0D && !emptyLast) {
      b->text[--b->length] = 0;
    } else if (b->para != nullptr && b->chars != nullptr) {
      b->para->count++;
      b->chars->count++;
    }
    // Ownership of the text and both lists passes to the slot; only the builder itself is freed
    // below.
    slot->text = b->text;
    slot->length = b->length;
    slot->paraRuns = b->paraRuns;
    slot->charRuns = b->charRuns;
  } else {
    Pal_Mem_free(b->text);
    PPT_ParaRun_destroyList(b->paraRuns);
    PPT_CharRun_destroyList(b->charRuns);
  }
  Pal_Mem_free(b);
  return err;
}

// Rewrites one slide. The source container is read through persistRef, and the place of the new
// one is stored under newPersistRef, so the two indexes refer to different tables. The private
// data must have both set; otherwise the result is 19 and nothing has been written.
int PPT_SaveSlide_process(PPT_SaveContext *context, Edr_Obj section, int) {
  if (context == nullptr || section == nullptr) return Error_MissingArgument;
  PPT_SaveContext *c = context;
  PPT_Held held(c->doc, section);
  PPT_SlidePrivData *record = nullptr;
  int err = slidePriv(c->doc, section, &record);
  if (err != 0) return err;
  if (record == nullptr || record->persistRef < 0 || (uint32_t)record->persistRef >= c->file.persistCount ||
      c->file.persist[record->persistRef] == -1 || record->newPersistRef < 0 ||
      (uint32_t)record->newPersistRef >= c->newOffsetCount)
    return 19;
  PPT_SlideSaveState *s = state(c);
  // Clears without freeing, which is sound because the end of this function releases the buffer,
  // map and text and leaves the state zeroed for the next slide.
  memset(s, 0, sizeof *s);
  s->fdgPosition = -1;
  s->isNew = record->isNew;
  s->slideId = record->slideId;
  s->drawing = objFirstChild(section);
  s->root = s->drawing != nullptr ? objFirstChild(s->drawing) : nullptr;
  // A first child that is not a group is treated as no shape tree, and processCbDgContainer then
  // writes the empty top group.
  if (s->root != nullptr && !PPT_isGroupObject(s->root)) s->root = nullptr;
  uint32_t shapes = 0;
  err = countShapes(c, s->root, &shapes, 0);
  if (err == 0) {
    s->mapCapacity = shapes;
    // Room for at least one entry, as a malloc of 0 bytes may return null and would be mistaken
    // for running out of memory.
    s->map = (PPT_ShapeIdPair *)Pal_Mem_malloc((size_t)(shapes != 0 ? shapes : 1) * sizeof(PPT_ShapeIdPair));
    if (s->map == nullptr) err = Error_OutOfMemory;
  }
  s->nextShapeId = s->drawing != nullptr ? Edr_Drawing_GetLastId(c->doc, s->drawing) : 0;
  Escher_RecordHeader h;
  if (err == 0) {
    // The persist directory needs the position of the slide's header, so it is taken before the
    // container is pushed.
    c->newOffsets[record->newPersistRef] = (int32_t)PPT_Save_tell(c);
    err = Escher_stream_seek(c->document, c->file.persist[record->persistRef], 0);
  }
  if (err == 0) err = Escher_readRecordHeader(c->document, &h);
  if (err == 0 && h.type != PPT_RT_Slide) err = PPT_Err_Damaged;
  if (err == 0) err = PPT_Save_pushContainer(c, &h);
  // A length reaching past the end of the stream is cut to what is there, so the iteration stays
  // inside the document.
  uint32_t span = err == 0 && h.length < Escher_stream_remaining(c->document) ? h.length
                                                                             : Escher_stream_remaining(c->document);
  if (err == 0) err = Escher_iteratorStart(c->document, span, processCbSlide, c);
  if (err == 0) err = PPT_Save_popContainer(c);
  // Kept in the private data until PPT_SaveSlide_updateIndexes hands it to the drawing. A failed
  // save leaves the drawing's own last id untouched.
  if (err == 0) record->lastShapeId = (int32_t)s->nextShapeId;
  Pal_Mem_free(s->buffer);
  Pal_Mem_free(s->map);
  PPT_slideText_finalise(&s->text);
  memset(s, 0, sizeof *s);
  return err;
}

/* ---- after a save ---- */

namespace {

// The shapes below obj take the section's id and the offsets just written.
// The caller holds the write lock.
int updateIndexesTraversePost(Edr *doc, Edr_Obj group, int32_t sectionId, int depth);

int updateIndexesTraversePre(Edr *doc, Edr_Obj obj, int32_t sectionId, int depth) {
  if (depth > 4 * PPT_Save_MaxDepth) return 0;
  PPT_ShapePrivData *p = nullptr;
  int err = shapePriv(doc, obj, &p);
  if (err == 0 && p != nullptr) {
    // Together with the section's slideId this makes the equality test in processShape hold at the
    // next save, so a shape built from the model this time is then read from the records just
    // written.
    p->slideId = sectionId;
    p->groupOffset = p->newGroupOffset;
    p->shapeOffset = p->newShapeOffset;
    p->isNew = 0;
    p->newGroupOffset = p->newShapeOffset = 0;
  }
  // An error on an object stops the walk below it only.
  if (err != 0) return err == Error_OutOfMemory ? err : 0;
  return updateIndexesTraversePost(doc, obj, sectionId, depth);
}

// Visits the members of a group, going one level deeper for each. It is entered directly for a
// section, which has slide data and no shape data of its own.
int updateIndexesTraversePost(Edr *doc, Edr_Obj group, int32_t sectionId, int depth) {
  int err = 0;
  for (Edr_Obj child = objFirstChild(group); err == 0 && child != nullptr; child = objNextChild(child))
    if (PPT_isGroupObject(child)) err = updateIndexesTraversePre(doc, child, sectionId, depth + 1);
  return err;
}

} // namespace

int PPT_SaveSlide_updateIndexes(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  int err = 0;
  for (Edr_Obj section = objFirstChild(Edr_getRootGroup(doc)); err == 0 && section != nullptr;
       section = objNextChild(section)) {
    if (!PPT_isGroupObject(section)) continue;
    PPT_Held held(doc, section);
    // The identifier is read before the write lock is taken.
    int32_t sectionId = PPT_getSlideIdForSection(doc, section);
    // The lock is taken for one section at a time. No path leaves the loop body before the unlock,
    // so an error ends the loop only after the lock is released.
    Edr_writeLockDocumentNonInterruptible(doc);
    PPT_SlidePrivData *r = nullptr;
    err = slidePriv(doc, section, &r);
    if (err == 0 && r != nullptr) {
      Edr_Obj drawing = objFirstChild(section);
      // A lastShapeId of -1 means no id is waiting for this slide, and the drawing keeps the one
      // it has.
      if (drawing != nullptr && r->lastShapeId != -1) Edr_Drawing_updateLastId(doc, drawing, (uint32_t)r->lastShapeId);
      r->slideId = sectionId;
      // From here on the slide is found through the new file's persist table. Resetting
      // newPersistRef to -1 makes a second save fail its check unless a new reference has been
      // assigned first.
      if (r->newPersistRef != -1) r->persistRef = r->newPersistRef;
      r->isNew = 0;
      r->newPersistRef = -1;
      r->lastShapeId = -1;
    }
    if (err == 0) err = updateIndexesTraversePost(doc, section, sectionId, 1);
    Edr_writeUnlockDocument(doc);
  }
  return err;
}
