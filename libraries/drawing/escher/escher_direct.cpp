// Drawing records read straight into the document model.
#include "libraries/drawing/escher/escher_direct.h"

#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

// What the shape readers share during one drawing. It points at the caller's stream, so it must
// not outlive it. The user pointer goes to the callbacks unchanged, and a null callback means that
// its records are skipped or its report is left out.
struct EscherDirect_Container {
  EscherDirect_Stream *stream;
  Edr *doc;
  EscherDirect_AnchorFn anchor;
  EscherDirect_ObjectFn data;
  EscherDirect_ObjectFn textbox;
  EscherDirect_ShapeDoneFn shapeDone;
  void *user;
};

namespace {

// Put together byte by byte, so p needs no alignment: 24 01 00 00 gives 0x124.
uint32_t directLe32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The record instance each blip type carries with one UID; bit 0 flipped
// means two UIDs.
const uint16_t DirectBlipSignatures[8] = {0, 0, 0x3D4, 0x216, 0x542, 0x46A, 0x6E0, 0x7A8};

// The stream lends the 8 bytes; they are translated into h before being handed back. A limit of 0
// means that no container bounds the read.
int readHeader(EscherDirect_Stream *s, uint32_t limit, Escher_RecordHeader *h) {
  unsigned char *b = nullptr;
  int err = EscherDirect_Stream_read(s, &b, 8, limit);
  if (err != 0) return err;
  Escher_translateRecordHeader(b, h);
  EscherDirect_Stream_done(s, b);
  return 0;
}

// A null buffer asks the host to pass over the bytes. A count of 0 does not reach the host.
int skipBytes(EscherDirect_Stream *s, uint32_t count, uint32_t limit) {
  return count == 0 ? 0 : EscherDirect_Stream_read(s, nullptr, count, limit);
}

// A record's body must end inside its container.
int checkBody(EscherDirect_Stream *s, const Escher_RecordHeader *h, uint32_t end) {
  // The sum is made in 64 bits: position 100 with length 0xFFFFFFF0 would wrap to 84 in 32 bits
  // and seem to fit.
  if ((uint64_t)s->position + h->length <= end) return 0;
  // Moves on to the container's end before failing, so the host's stream is left at a record
  // boundary. The skip's own result is dropped, as the overrun is reported anyway.
  if (end > s->position) skipBytes(s, end - s->position, 0);
  return Escher_Err_Overrun;
}

// Used for positions and for extents alike: x and y are then the width and height.
int addPosition(Edr_StyleRule *rule, int32_t type, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, type, Edr_StyleV__PositionedOrigins, x, y);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

// Stores the bytes as an array of one-byte elements. Both callers pass at least one 8-byte record,
// so length is not 0 here.
int addByteArray(Edr_StyleRule *rule, int32_t type, const unsigned char *bytes, uint32_t length) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  void *to = Edr_Style_setPropertyArray(&p, type, (int32_t)length, 1);
  if (to == nullptr) return Error_OutOfMemory;
  memcpy(to, bytes, length);
  int err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// Appends {id, flags, value or data length, data} to a growing byte array.
int appendRecord(unsigned char **bytes, uint32_t *length, const Escher_Property *e) {
  // The value field holds the number itself for a number property, and the length of the bytes
  // that follow for data and arrays.
  const unsigned char *data = nullptr;
  uint32_t dataLength = 0, value = e->value.number;
  if (e->type == Escher_PropType_Data && e->value.data != nullptr) {
    data = Escher_PropData_bytes(e->value.data);
    dataLength = value = e->value.data->length;
  } else if (e->type == Escher_PropType_Array && e->value.array != nullptr) {
    data = Escher_PropArray_data(e->value.array);
    dataLength = value = e->value.array->count * e->value.array->elementSize;
  } else if (e->type != Escher_PropType_Number) {
    // Strings, and data or arrays with a null pointer, are recorded by id and flags alone, with
    // value 0 and no bytes after it.
    value = 0;
  }
  // A number adds 8 bytes; 20 bytes of data add 28, with 20 in the value field. On failure the old
  // block and length stand, and the caller still frees them.
  unsigned char *grown = (unsigned char *)Pal_Mem_realloc(*bytes, (size_t)*length + 8 + dataLength);
  if (grown == nullptr) return Error_OutOfMemory;
  unsigned char *p = grown + *length;
  // Id and flags are cut to 16 bits each, and the fields are copied in the machine's own byte
  // order.
  uint16_t id = (uint16_t)e->id, flags = (uint16_t)e->flags;
  memcpy(p, &id, 2);
  memcpy(p + 2, &flags, 2);
  memcpy(p + 4, &value, 4);
  if (dataLength != 0) memcpy(p + 8, data, dataLength);
  *bytes = grown;
  *length += 8 + dataLength;
  return 0;
}

// One property of the set as its "Drawing_" style property.
int addDrawingProperty(Edr_StyleRule *rule, uint32_t type, const Escher_Property *e) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  switch (e->type) {
  case Escher_PropType_String:
  case Escher_PropType_Unicode: {
    // A null string counts as empty and gives an empty text, not an error.
    size_t n = 0;
    if (e->type == Escher_PropType_String) {
      while (e->value.string != nullptr && e->value.string[n] != 0) n++;
    } else {
      while (e->value.unicode != nullptr && e->value.unicode[n] != 0) n++;
    }
    uint16_t *text = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
    if (text == nullptr) return Error_OutOfMemory;
    // The cast to unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9, where a
    // signed char would give 0xFFE9.
    for (size_t i = 0; i < n; i++)
      text[i] = e->type == Escher_PropType_String ? (unsigned char)e->value.string[i] : e->value.unicode[i];
    text[n] = 0;
    Edr_Style_setPropertyString(&p, (int32_t)type, text, (int32_t)n);
    break;
  }
  case Escher_PropType_Array: {
    const Escher_PropArray *a = e->value.array;
    // An empty array sets no property and is no error.
    if (a == nullptr || a->count == 0 || a->elementSize == 0) return 0;
    void *to = Edr_Style_setPropertyArray(&p, (int32_t)type, (int32_t)a->count, (int32_t)a->elementSize);
    if (to == nullptr) return Error_OutOfMemory;
    memcpy(to, Escher_PropArray_data(a), (size_t)a->count * a->elementSize);
    break;
  }
  // Raw data is stored as one record of the same layout as the unknown properties, so its id and
  // flags travel with the bytes. addByteArray builds its own property, hence the early return.
  case Escher_PropType_Data: {
    unsigned char *bytes = nullptr;
    uint32_t length = 0;
    int err = appendRecord(&bytes, &length, e);
    if (err == 0) err = addByteArray(rule, (int32_t)type, bytes, length);
    Pal_Mem_free(bytes);
    return err;
  }
  case Escher_PropType_Number:
    Edr_Style_setPropertyNumber(&p, (int32_t)type, (int32_t)e->value.number);
    break;
  default:
    return 0;
  }
  int err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// An FOPT-like body as a rule of "Drawing_" properties; null when empty.
int propertiesRule(const unsigned char *body, uint32_t length, uint32_t count, Edr_StyleRule **out) {
  *out = nullptr;
  // count is the number of entries, taken from the record header's instance by readOptions; the
  // decoded set is needed until the last entry is converted.
  Escher_Properties *set = nullptr;
  int err = Escher_Properties_decode(body, length, count, &set);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  unsigned char *unknown = nullptr;
  uint32_t unknownLength = 0;
  for (uint32_t i = 0; err == 0 && i < set->count; i++) {
    const Escher_Property *e = &set->entries[i];
    uint32_t type = Escher_convertPropTypeEscherToEdr(e->id);
    // A conversion result of 0 means that the id has no style property. Such entries are gathered
    // in one byte array, which the rule gets as a single property after the loop.
    err = type != 0 ? addDrawingProperty(rule, type, e) : appendRecord(&unknown, &unknownLength, e);
  }
  if (err == 0 && unknownLength != 0) err = addByteArray(rule, Edr_StyleP_Drawing_Unknown, unknown, unknownLength);
  Pal_Mem_free(unknown);
  Escher_Properties_destroy(set);
  // An empty rule becomes null, so that readOptions attaches nothing for a record that yielded no
  // properties.
  if (err == 0 && Edr_StyleRule_isEmpty(rule)) {
    Edr_StyleRule_destroy(rule);
    rule = nullptr;
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  *out = rule;
  return 0;
}

int addRuleProperty(Edr_StyleRule *rule, int32_t type, Edr_StyleRule *value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRule(&p, type, value);
  int err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// Reads a 16-byte rectangle (left, top, right, bottom) as position and extent.
int readRectangle(EscherDirect_Stream *s, const Escher_RecordHeader *h, uint32_t end, Edr_StyleRule *rule,
                  int32_t posType, int32_t sizeType) {
  // A record too short for four coordinates is passed over and leaves the rule as it was.
  if (h->length < 16) return skipBytes(s, h->length, end);
  unsigned char *b = nullptr;
  int err = EscherDirect_Stream_read(s, &b, h->length, end);
  if (err != 0) return err;
  int32_t l = (int32_t)directLe32(b), t = (int32_t)directLe32(b + 4);
  int32_t r = (int32_t)directLe32(b + 8), bo = (int32_t)directLe32(b + 12);
  EscherDirect_Stream_done(s, b);
  err = addPosition(rule, posType, l, t);
  // The far corner becomes an extent: left 1000, top 500, right 4000, bottom 2500 give position
  // (1000, 500) and extent (3000, 2000). The difference is made in 64 bits because, for example, a
  // large positive right and a negative left would overflow a signed 32-bit subtraction.
  if (err == 0) err = addPosition(rule, sizeType, (int32_t)((int64_t)r - l), (int32_t)((int64_t)bo - t));
  return err;
}

// Applies a shape's id, type and flags. The id and type go on the shape object directly, while the
// flip and anchor flags go into attr, which the caller attaches once the whole container is read.
// A record under 8 bytes is skipped.
int readFsp(EscherDirect_Container *c, const Escher_RecordHeader *h, uint32_t end, Edr_Obj shape,
            Edr_StyleRule *attr, int *isGroup) {
  if (h->length < 8) return skipBytes(c->stream, h->length, end);
  unsigned char *b = nullptr;
  int err = EscherDirect_Stream_read(c->stream, &b, h->length, end);
  if (err != 0) return err;
  // Both values are taken out before the buffer goes back to the stream.
  uint32_t spid = directLe32(b), flags = directLe32(b + 4);
  EscherDirect_Stream_done(c->stream, b);
  err = Edr_Drawing_setShapeId(c->doc, shape, spid);
  if (err != 0) return err;
  if (flags & Escher_ShapeFlag_Group) {
    *isGroup = 1;
  } else {
    // The record's instance is the shape type number. A number without a name stores type 0. A
    // group shape does not get here and has no type set.
    const char *name = Escher_shape_name(h->instance);
    int32_t type = 0;
    if (name != nullptr) err = Edr_Dict_addCharString(c->doc, name, &type);
    if (err == 0) err = Edr_Obj_setGroupType(c->doc, shape, type);
    if (err == 0) err = Edr_Drawing_shapeTypeAdded(c->doc);
  }
  int flipH = (flags & Escher_ShapeFlag_FlipH) != 0, flipV = (flags & Escher_ShapeFlag_FlipV) != 0;
  // Two flags become one keyword: both set give Both, horizontal alone Left, vertical alone Top.
  // With neither set no property is added.
  if (err == 0 && (flipH || flipV))
    err = addKeyword(attr, Edr_StyleP_Drawing_flip,
                     flipH && flipV ? Edr_StyleV_Both : flipH ? Edr_StyleV_Left : Edr_StyleV_Top);
  if (err == 0 && (flags & Escher_ShapeFlag_Background)) {
    // The background is marked by a group style named in the document's dictionary, not by a
    // property in attr.
    int32_t background = 0;
    err = Edr_Dict_addCharString(c->doc, "Background", &background);
    if (err == 0) err = Edr_Obj_setGroupStyle(c->doc, shape, background);
  }
  if (err == 0 && (flags & Escher_ShapeFlag_HaveAnchor))
    err = addKeyword(attr, Edr_StyleP_Drawing_fHaveAnchor, Edr_StyleV_True);
  return err;
}

// Collects the option records of one shape into *inline_. The main record's properties lie in that
// rule directly; the secondary and tertiary ones are nested in it as rules of their own, so their
// properties stay apart from the main ones.
int readOptions(EscherDirect_Container *c, const Escher_RecordHeader *h, uint32_t end, Edr_StyleRule **inline_) {
  if (h->length == 0) return 0;
  unsigned char *b = nullptr;
  int err = EscherDirect_Stream_read(c->stream, &b, h->length, end);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  // The decoder works on the lent buffer, so the buffer is handed back after the rule is built.
  err = propertiesRule(b, h->length, h->instance, &rule);
  EscherDirect_Stream_done(c->stream, b);
  if (err != 0 || rule == nullptr) return err;
  if (h->type == Escher_FOPT) {
    // Options read earlier, such as a secondary record that came before the main one, are merged
    // into the new rule, which then takes their place.
    if (*inline_ != nullptr) {
      err = Edr_StyleRule_addRule(rule, *inline_);
      Edr_StyleRule_destroy(*inline_);
    }
    *inline_ = rule;
    // On an error *inline_ already holds the new rule, so the caller's clean-up frees it.
    return err;
  }
  // Without a main record so far, an empty rule is made to hold the nested one.
  if (*inline_ == nullptr) {
    err = Edr_StyleRule_create(inline_);
    if (err != 0) {
      Edr_StyleRule_destroy(rule);
      return err;
    }
  }
  // The nested rule is taken over by the property.
  return addRuleProperty(*inline_,
                         h->type == Escher_SecondaryFOPT ? Edr_StyleP_Drawing_SecondaryOptions
                                                         : Edr_StyleP_Drawing_TertiaryOptions,
                         rule);
}

// A host record: the callback consumes the body.
int hostRecord(EscherDirect_Container *c, const Escher_RecordHeader *h, uint32_t end, Edr_Obj shape,
               Edr_StyleRule *attr) {
  // Checked before the callback runs, because the callback reads from the host's stream itself,
  // past the limit test in EscherDirect_Stream_read.
  int err = checkBody(c->stream, h, end);
  if (err != 0) return err;
  if (h->type == Escher_ClientAnchor && c->anchor != nullptr)
    err = c->anchor(c->user, h->length, attr);
  else if (h->type == Escher_ClientData && c->data != nullptr)
    err = c->data(c->user, h->length, shape);
  else if (h->type == Escher_ClientTextbox && c->textbox != nullptr)
    err = c->textbox(c->user, h->length, shape);
  else
    return skipBytes(c->stream, h->length, end);
  // The callback's reading is not counted by the stream, so the position is moved here by the full
  // body length. The callback must therefore consume exactly that many bytes, or the next header
  // is read from the wrong place.
  if (err == 0) c->stream->position += h->length;
  return err;
}

} // namespace

// Reads count bytes, or passes over them when buffer is null, and keeps position in step with the
// host. A lent buffer must go back through EscherDirect_Stream_done.
int EscherDirect_Stream_read(EscherDirect_Stream *stream, unsigned char **buffer, uint32_t count, uint32_t limit) {
  if (stream == nullptr) return Error_MissingArgument;
  if (limit != 0 && (uint64_t)stream->position + count > limit) {
    // A read across the limit delivers nothing: the rest of the container is skipped and the
    // overrun reported. With position 90, limit 100 and count 20, ten bytes are skipped.
    if (limit > stream->position && stream->read(stream->user, nullptr, limit - stream->position) == 0)
      stream->position = limit;
    return Escher_Err_Overrun;
  }
  int err = stream->read(stream->user, buffer, count);
  // A failed read leaves the position where it was.
  if (err == 0) stream->position += count;
  return err;
}

// Null is accepted, so callers can hand back whatever a read left them.
void EscherDirect_Stream_done(EscherDirect_Stream *stream, unsigned char *buffer) {
  if (stream != nullptr && buffer != nullptr) stream->done(stream->user, buffer);
}

// Reads one shape. Its group object is made first because the records set its id and type as they
// are met, and host callbacks receive it. The two style rules are gathered on the way and attached
// at the end. position and groupPosition serve the final callback alone.
int EscherDirect_readSpContainer(EscherDirect_Container *c, Edr_Obj parent, uint32_t length, uint32_t position,
                                 int32_t groupPosition, Edr_Obj *shapeOut, int *isGroup) {
  *shapeOut = nullptr;
  *isGroup = 0;
  EscherDirect_Stream *s = c->stream;
  // The callers here have checked the body against their own container, so this sum does not wrap.
  uint32_t end = s->position + length;
  Edr_Obj shape = nullptr;
  int err = Edr_Primitive_group(c->doc, parent, Edr_InsertPosition_LastChild, 0, &shape);
  if (err != 0) return err;
  Edr_StyleRule *attr = nullptr, *inline_ = nullptr;
  err = Edr_StyleRule_create(&attr);
  // Another record needs 8 bytes for its header; a shorter tail is skipped after the loop.
  while (err == 0 && s->position + 8 <= end) {
    Escher_RecordHeader h;
    err = readHeader(s, end, &h);
    if (err != 0) break;
    switch (h.type) {
    case Escher_FSPGR:
      err = readRectangle(s, &h, end, attr, Edr_StyleP_Drawing_GroupPos, Edr_StyleP_Drawing_GroupExtent);
      break;
    case Escher_FSP:
      err = readFsp(c, &h, end, shape, attr, isGroup);
      break;
    case Escher_FOPT:
    case Escher_SecondaryFOPT:
    case Escher_TertiaryFOPT:
      err = readOptions(c, &h, end, &inline_);
      break;
    case Escher_ChildAnchor:
      err = readRectangle(s, &h, end, attr, Edr_StyleP_Drawing_ChildAnchorPos, Edr_StyleP_Drawing_ChildAnchorSize);
      break;
    case Escher_ClientAnchor:
    case Escher_ClientData:
    case Escher_ClientTextbox:
      err = hostRecord(c, &h, end, shape, attr);
      break;
    default:
      err = skipBytes(s, h.length, end);
      break;
    }
  }
  if (err == 0 && s->position < end) err = skipBytes(s, end - s->position, end);
  // The rule counts as handed over whether or not the call succeeds. Clearing the pointer keeps
  // the destroy below from freeing it a second time; attr follows the same pattern.
  if (err == 0 && inline_ != nullptr) {
    err = Edr_Obj_setGroupInlineStyleRule(c->doc, shape, inline_);
    inline_ = nullptr;
  }
  if (err == 0 && !Edr_StyleRule_isEmpty(attr)) {
    err = Edr_Obj_setGroupAttrStyleRule(c->doc, shape, attr);
    attr = nullptr;
  }
  Edr_StyleRule_destroy(attr);
  Edr_StyleRule_destroy(inline_);
  // Runs after both rules are attached, so the host sees the finished shape. Position 0xFFFFFFFF
  // asks for no report. A group's own shape reports the position of its group container, other
  // shapes -1.
  if (err == 0 && position != 0xFFFFFFFFu && c->shapeDone != nullptr)
    err = c->shapeDone(c->user, c->doc, shape, *isGroup ? groupPosition : -1, (int32_t)position);
  *shapeOut = shape;
  // The shape is handed out on failure too, so the caller has a handle to release in either case.
  return err;
}

// Reads a group and its members. With a group shape G, then shape A, then an inner group, G goes
// into parent, while A and the inner group go into G. The order matters: members met before the
// group shape land in parent.
int EscherDirect_readSpgrContainer(EscherDirect_Container *c, Edr_Obj parent, uint32_t length, uint32_t position,
                                   int depth) {
  // Groups nest by recursion, so the depth limit bounds the stack that a deeply nested document
  // can use.
  if (depth >= Escher_MaxGroupDepth) return Escher_Err_TooDeep;
  EscherDirect_Stream *s = c->stream;
  uint32_t end = s->position + length;
  Edr_Obj into = nullptr; // the group the members go into, once its shape is read
  int err = 0;
  while (err == 0 && s->position + 8 <= end) {
    // Taken before the header is read: a shape or group is known to the host by where its record
    // header starts.
    uint32_t at = s->position;
    Escher_RecordHeader h;
    err = readHeader(s, end, &h);
    if (err != 0) break;
    // A member without a body ends the reading with an error, unlike in a shape container, where
    // an empty record may pass.
    if (h.length == 0) {
      err = Escher_Err_ZeroLength;
      break;
    }
    err = checkBody(s, &h, end);
    if (err != 0) break;
    Edr_Obj container = into != nullptr ? into : parent;
    if (h.type == Escher_SpgrContainer) {
      err = EscherDirect_readSpgrContainer(c, container, h.length, at, depth + 1);
    } else if (h.type == Escher_SpContainer) {
      Edr_Obj shape = nullptr;
      int isGroup = 0;
      err = EscherDirect_readSpContainer(c, container, h.length, at, (int32_t)position, &shape, &isGroup);
      // The first group shape's handle moves to into and is kept for the whole loop. A later group
      // shape in the same container is treated as a plain member and released at once.
      if (isGroup && into == nullptr) {
        into = shape;
        shape = nullptr;
      }
      if (shape != nullptr) Edr_Obj_releaseHandle(c->doc, shape);
    } else {
      // A group holds shapes and groups; another record type here stops the reading.
      err = Escher_Err_Overrun;
    }
  }
  if (into != nullptr) Edr_Obj_releaseHandle(c->doc, into);
  if (err == 0 && s->position < end) err = skipBytes(s, end - s->position, end);
  return err;
}

// Reads one drawing container and adds its shapes under target. The four host callbacks may be
// null; read, done, doc and target may not. Shapes already added stay in the document when a later
// record fails.
int Escher_readDrawingToEdr(EscherDirect_ReadFn read, EscherDirect_DoneFn done, EscherDirect_AnchorFn anchor,
                            EscherDirect_ObjectFn data, EscherDirect_ObjectFn textbox,
                            EscherDirect_ShapeDoneFn shapeDone, void *user, Edr *doc, Edr_Obj target) {
  if (read == nullptr || done == nullptr || doc == nullptr || target == nullptr) return Error_MissingArgument;
  // There is no seek function, as the drawing is read strictly forward. Position counts from 0 at
  // the first byte read, so the positions reported to the host are relative to that point.
  EscherDirect_Stream s = {read, done, nullptr, user, 0};
  EscherDirect_Container c = {&s, doc, anchor, data, textbox, shapeDone, user};
  Escher_RecordHeader h;
  int err = readHeader(&s, 0, &h);
  if (err != 0) return err;
  if (h.type != Escher_DgContainer) return Escher_Err_NoStream;
  // A length that would pass 32 bits is cut to the highest position instead of wrapping to a small
  // one.
  uint32_t end = (uint32_t)((uint64_t)s.position + h.length > 0xFFFFFFFFu ? 0xFFFFFFFFu : s.position + h.length);
  while (err == 0 && s.position + 8 <= end) {
    uint32_t at = s.position;
    err = readHeader(&s, end, &h);
    if (err != 0) break;
    err = checkBody(&s, &h, end);
    if (err != 0) break;
    if (h.type == Escher_SpContainer) {
      Edr_Obj shape = nullptr;
      int isGroup = 0;
      // A shape outside the group tree goes straight into target, and the special position keeps
      // it from being reported through shapeDone.
      err = EscherDirect_readSpContainer(&c, target, h.length, 0xFFFFFFFFu, -1, &shape, &isGroup);
      if (shape != nullptr) Edr_Obj_releaseHandle(doc, shape);
    } else if (h.type == Escher_FDG && h.length >= 8) {
      // A drawing record under 8 bytes does not enter this branch and is skipped by the last one.
      // The header's instance carries the drawing's number, the body the shape count and the last
      // shape id.
      unsigned char *b = nullptr;
      err = EscherDirect_Stream_read(&s, &b, h.length, end);
      if (err != 0) break;
      uint32_t csp = directLe32(b), spidCur = directLe32(b + 4);
      EscherDirect_Stream_done(&s, b);
      err = Edr_Drawing_registerDrawing(doc, target, h.instance, csp, spidCur);
    } else if (h.type == Escher_SpgrContainer) {
      // The outermost group starts at depth 0 and passes its own header position, which its group
      // shape later reports.
      err = EscherDirect_readSpgrContainer(&c, target, h.length, at, 0);
    } else {
      err = skipBytes(&s, h.length, end);
    }
  }
  return err;
}

/* ---- the drawing group ---- */

namespace {

// State for reading a drawing group: the records come from main, the picture bytes from pictures,
// which the host can seek in. blipIndex is the number the next picture entry gets.
struct GroupReader {
  EscherDirect_Stream main;
  EscherDirect_Stream pictures;
  Edr *doc;
  uint32_t blipIndex;
};

// A DIB as a BMP file: a 14-byte file header before the bitmap header.
unsigned char *dibAsBmp(const unsigned char *dib, uint32_t length, uint32_t *total) {
  // 40 bytes is the least bitmap header read here, and the upper bound keeps length + 14 within 32
  // bits. A null result can also mean no memory, so registerBlip looks at the length to tell the
  // two apart.
  if (length < 40 || length > 0xFFFFFFFFu - 14) return nullptr;
  uint32_t headerSize = directLe32(dib), bits = dib[14] | dib[15] << 8, colours = directLe32(dib + 32);
  // A colour count of 0 stands for a full palette at up to 8 bits a pixel: 8 bits give 256
  // entries. Above 8 bits it stays 0.
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  uint32_t compression = directLe32(dib + 16);
  // The pixels follow the file header, bitmap header, palette and, for compression 3, three 4-byte
  // colour masks. An 8-bit bitmap with a 40-byte header and a full palette starts its pixels at 14
  // + 40 + 1024 = 1078.
  uint64_t offset = 14 + (uint64_t)headerSize + (uint64_t)colours * 4 + (compression == 3 ? 12 : 0);
  unsigned char *bmp = (unsigned char *)Pal_Mem_malloc((size_t)length + 14);
  if (bmp == nullptr) return nullptr;
  // An offset past the data is held at the file's size, so the header does not point outside the
  // file.
  uint32_t size = length + 14, off = offset > size ? size : (uint32_t)offset, zero = 0;
  bmp[0] = 'B';
  bmp[1] = 'M';
  memcpy(bmp + 2, &size, 4);
  memcpy(bmp + 6, &zero, 4);
  memcpy(bmp + 10, &off, 4);
  memcpy(bmp + 14, dib, length);
  *total = size;
  return bmp;
}

// kind is 1 for JPEG, 2 for PNG, 3 for a bitmap without file header and 4 for a metafile. Metafile
// bytes go to the document as they are; the others become an image first.
int registerBlip(GroupReader *g, uint32_t index, uint32_t kind, const unsigned char *bytes, uint32_t length) {
  if (kind == 4) return Edr_Drawing_addBlipMetaFile(g->doc, index, bytes, length);
  uint32_t total = length;
  unsigned char *copy = nullptr;
  if (kind == 3) {
    copy = dibAsBmp(bytes, length, &total);
    if (copy == nullptr) return length < 40 ? 0 : Error_OutOfMemory; // a damaged bitmap is left out
  } else {
    // The bytes are lent by the picture stream and go back to it after this call, while the image
    // needs memory that it can own.
    copy = (unsigned char *)Pal_Mem_malloc(length != 0 ? length : 1);
    if (copy == nullptr) return Error_OutOfMemory;
    memcpy(copy, bytes, length);
  }
  Image_Handle *image = nullptr;
  int err = Escher_createBlipImage(Edr_getContext(g->doc), copy, total, kind == 1 ? "jpg" : kind == 2 ? "png" : "bmp",
                                   &image);
  // The copy was taken over by the call above and is freed there on failure.
  if (err != 0) return err;
  err = Edr_Drawing_addBlipImage(g->doc, index, image);
  // This function's handle is given up whether or not the document accepted the image.
  Image_destroy(image);
  return err;
}

// 24 or 40 bytes of record header and UIDs for a blip of type whose record
// has this instance; 0 when they do not belong together. JPEG has a second
// pair of instances (CMYK).
uint32_t blipHeaderBytes(uint32_t type, uint32_t instance) {
  uint32_t one = type < 8 ? DirectBlipSignatures[type] : 0;
  if (one == 0) return 0;
  // For JPEG (type 5) 0x46A and 0x6E2 give 24, 0x46B and 0x6E3 give 40. Types without a signature
  // have already returned 0.
  if (instance == one || (type == 5 && instance == 0x6E2)) return 24;
  if (instance == (one ^ 1) || (type == 5 && instance == 0x6E3)) return 40;
  return 0;
}

// Reads one picture entry, then fetches its picture from the other stream and registers it. The
// main stream ends just past the entry, however the picture turns out, so the store can be read
// on.
int readFbse(GroupReader *g, const Escher_RecordHeader *h, uint32_t end) {
  unsigned char *b = nullptr;
  int err = EscherDirect_Stream_read(&g->main, &b, h->length, end);
  if (err != 0) return err;
  uint32_t type = b[0], size = directLe32(b + 20), foDelay = directLe32(b + 28);
  g->main.done(g->main.user, b);
  // The number is taken before the entry can be left out, so empty entries count and later
  // pictures keep the indexes that shapes refer to.
  uint32_t index = g->blipIndex++;
  if (foDelay == 0xFFFFFFFFu || size == 0 || g->pictures.read == nullptr || g->pictures.seek == nullptr) return 0;
  // The seek goes past the stream's own bookkeeping, so position is set by hand after it.
  err = g->pictures.seek(g->pictures.user, foDelay);
  g->pictures.position = foDelay;
  Escher_RecordHeader blip;
  if (err == 0) err = readHeader(&g->pictures, 0, &blip);
  if (err != 0) return err;
  uint32_t headerBytes = blipHeaderBytes(type, blip.instance);
  // The FBSE's type can differ from the picture it points at (a Windows
  // type given for a Macintosh picture): the record's own type then holds.
  uint32_t recordType = (uint32_t)blip.type - 0xF018u;
  // A record type below 0xF018 wraps to a huge number and fails this test; 0xF01E gives 6, a PNG.
  if (headerBytes == 0 && recordType < 8) {
    headerBytes = blipHeaderBytes(recordType, blip.instance);
    if (headerBytes != 0) type = recordType;
  }
  if (headerBytes == 0) return Escher_Err_BadBlip;
  uint32_t kind = type == 5 ? 1 : type == 6 ? 2 : type == 7 ? 3 : 4;
  // Bitmap kinds have a tag byte after the UIDs, making 25 or 41 bytes; metafile bytes are passed
  // on from right behind the UIDs.
  if (kind != 4) headerBytes++;
  // An entry with nothing after its headers registers no picture. The test also keeps the
  // subtraction below from wrapping.
  if (size <= headerBytes) return 0;
  // Seeks from the record's start again, past header, UIDs and tag: a PNG with one UID at 1000 has
  // its bytes at 1025, and size - 25 of them are read.
  err = g->pictures.seek(g->pictures.user, foDelay + headerBytes);
  g->pictures.position = foDelay + headerBytes;
  unsigned char *bytes = nullptr;
  if (err == 0) err = EscherDirect_Stream_read(&g->pictures, &bytes, size - headerBytes, 0);
  if (err != 0) return err;
  err = registerBlip(g, index, kind, bytes, size - headerBytes);
  EscherDirect_Stream_done(&g->pictures, bytes);
  return err;
}

} // namespace

// Reads the document-wide drawing group: the drawing information and the picture store. The
// picture functions may be null when there is no picture stream; entries are then numbered but not
// loaded.
int Escher_readDrawingGroup(EscherDirect_ReadFn read, EscherDirect_DoneFn done, EscherDirect_ReadFn pictureRead,
                            EscherDirect_DoneFn pictureDone, EscherDirect_SeekFn pictureSeek, void *user, Edr *doc) {
  if (read == nullptr || done == nullptr || doc == nullptr) return Error_MissingArgument;
  GroupReader g = {{read, done, nullptr, user, 0}, {pictureRead, pictureDone, pictureSeek, user, 0}, doc, 0};
  EscherDirect_Stream *s = &g.main;
  Escher_RecordHeader h;
  int err = readHeader(s, 0, &h);
  if (err != 0) return err;
  if (h.type != Escher_DggContainer) return Escher_Err_NoStream;
  // A sum that wrapped is smaller than the position; the end is then set to the highest position.
  uint32_t end = s->position + h.length < s->position ? 0xFFFFFFFFu : s->position + h.length;
  while (err == 0 && s->position + 8 <= end) {
    err = readHeader(s, end, &h);
    if (err != 0) break;
    err = checkBody(s, &h, end);
    if (err != 0) break;
    if (h.type == Escher_BStoreContainer) {
      // The store's body was checked against the group above, so its end does not wrap, and its
      // entries are held to this nearer bound.
      uint32_t storeEnd = s->position + h.length;
      while (err == 0 && s->position + 8 <= storeEnd) {
        Escher_RecordHeader e;
        err = readHeader(s, storeEnd, &e);
        if (err == 0) err = checkBody(s, &e, storeEnd);
        if (err != 0) break;
        // readFbse takes fields up to byte 31 without testing the length, so shorter entries are
        // kept from it here.
        if (e.type == Escher_FBSE && e.length > 35)
          err = readFbse(&g, &e, storeEnd);
        else
          err = skipBytes(s, e.length, storeEnd);
      }
      // Passes a tail too short for a header, so that the outer loop goes on at the next record.
      if (err == 0 && s->position < storeEnd) err = skipBytes(s, storeEnd - s->position, storeEnd);
    } else if (h.type == Escher_FDGG) {
      unsigned char *b = nullptr;
      err = EscherDirect_Stream_read(s, &b, h.length, end);
      if (err != 0) break;
      // The record's whole body is handed on undecoded, and the buffer goes back whether or not
      // the call succeeds.
      err = Edr_DrawingInfo_create(doc, b, h.length);
      EscherDirect_Stream_done(s, b);
    } else {
      err = skipBytes(s, h.length, end);
    }
  }
  return err;
}
