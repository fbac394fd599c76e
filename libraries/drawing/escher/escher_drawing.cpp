#include "libraries/drawing/escher/escher_drawing.h"

#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/streams/ole/ole.h"

namespace {

uint32_t rd32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int noClientData(void *user, Escher_ClientSlot *slot) {
  (void)user;
  (void)slot;
  return 0;
}

int noShape(void *user, Edr_Object *parent, Escher_Shape *shape, const BoundingBox *anchor, int32_t rotation) {
  (void)user, (void)parent, (void)shape, (void)anchor, (void)rotation;
  return 0;
}

// Reads a record body of length bytes into a new block: 0x3A01 when the
// stream holds fewer bytes.
int readBody(Escher_stream *stream, uint32_t length, unsigned char **out) {
  *out = nullptr;
  if (length > Escher_stream_remaining(stream)) return Escher_Err_Malformed;
  unsigned char *body = (unsigned char *)Pal_Mem_malloc(length != 0 ? length : 1);
  if (body == nullptr) return Error_OutOfMemory;
  int err = Escher_stream_read(stream, body, length);
  if (err != 0) {
    Pal_Mem_free(body);
    return err;
  }
  *out = body;
  return 0;
}

// Reads a fixed-size atom: 0x3A01 when its body is shorter.
int readAtom(Escher_stream *stream, const Escher_RecordHeader *h, unsigned char *out, uint32_t size) {
  if (h->length < size) return Escher_Err_Malformed;
  return Escher_stream_read(stream, out, size);
}

void clearSlot(Escher_ClientSlot *slot) {
  Pal_Mem_free(slot->data);
  slot->data = nullptr;
  slot->length = 0;
}

void finaliseShape(Escher_Shape *s) {
  Escher_Properties_destroy(s->properties);
  clearSlot(&s->clientTextbox);
  clearSlot(&s->clientData);
  clearSlot(&s->clientAnchor);
  clearSlot(&s->tertiary);
  Pal_Mem_free(s->tertiaryPairs);
  memset(s, 0, sizeof *s);
}

Escher *newEscher(Kelda_Context *ctx, Edr *doc, Escher_ShapeFn shapeCallback, Escher_ClientDataFn clientDataCallback,
                  void *user) {
  Escher *e = (Escher *)Pal_Mem_calloc(1, sizeof(Escher));
  if (e == nullptr) return nullptr;
  e->context = ctx;
  e->doc = doc;
  e->shapeCallback = shapeCallback != nullptr ? shapeCallback : noShape;
  e->clientDataCallback = clientDataCallback != nullptr ? clientDataCallback : noClientData;
  e->user = user;
  Edr_Style_clearProperty(&e->scratch);
  Escher_stream_none(&e->delay);
  return e;
}

/* ---- the drawing group ---- */

int readFdgg(Escher *e, const Escher_RecordHeader *h) {
  Pal_Mem_free(e->fdgg);
  Pal_Mem_free(e->clusters);
  e->fdgg = nullptr;
  e->clusters = nullptr;
  e->fdggLength = e->clusterCount = 0;
  if (h->length == 0) return 0;
  if (h->length < 16) return Escher_Err_Malformed;
  unsigned char *body = nullptr;
  int err = readBody(&e->main, h->length, &body);
  if (err != 0) return err;
  uint32_t cidcl = rd32(body + 4), cdgSaved = rd32(body + 12);
  if (cdgSaved > 4096) {
    Pal_Mem_free(body);
    return Escher_Err_Malformed;
  }
  uint32_t entries = cidcl == 0 ? 0 : cidcl - 1;
  if (entries > (h->length - 16) / 8) entries = (h->length - 16) / 8;
  Escher_Cluster *clusters = nullptr;
  if (entries != 0) {
    clusters = (Escher_Cluster *)Pal_Mem_calloc(entries, sizeof(Escher_Cluster));
    if (clusters == nullptr) {
      Pal_Mem_free(body);
      return Error_OutOfMemory;
    }
  }
  for (uint32_t i = 0; i < entries; i++) {
    clusters[i].drawingId = rd32(body + 16 + 8 * i);
    clusters[i].used = rd32(body + 20 + 8 * i);
  }
  e->fdgg = body;
  e->fdggLength = h->length;
  e->spidMax = rd32(body);
  e->shapesSaved = rd32(body + 8);
  e->drawingsSaved = cdgSaved;
  e->clusters = clusters;
  e->clusterCount = entries;
  return 0;
}

int groupRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  (void)it;
  Escher *e = (Escher *)data;
  switch (h->type) {
  case Escher_BStoreContainer: return Escher_BStore_initialise(e, h);
  case Escher_FDGG: return readFdgg(e, h);
  default: return 0;
  }
}

int readDrawingGroup(Escher *e) {
  Escher_RecordHeader h;
  int err = Escher_readRecordHeader(&e->main, &h);
  if (err == 0) err = Escher_iteratorStart(&e->main, h.length, groupRecord, e);
  return err;
}

/* ---- shapes ---- */

struct ShapeState {
  Escher_GroupContext *context;
  Escher_Shape *shape;
};

int readClient(Escher *e, Escher_ClientSlot *slot, const Escher_RecordHeader *h) {
  clearSlot(slot);
  if (h->length == 0) return e->clientDataCallback(e->user, slot);
  int err = readBody(&e->main, h->length, &slot->data);
  if (err == 0) slot->length = h->length;
  return err;
}

int shapeRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  (void)it;
  ShapeState *st = (ShapeState *)data;
  Escher_GroupContext *c = st->context;
  Escher *e = c->escher;
  Escher_Shape *s = st->shape;
  unsigned char b[16];
  int err;
  switch (h->type) {
  case Escher_FSPGR:
    if ((err = readAtom(&e->main, h, b, 16)) != 0) return err;
    s->groupLeft = (int32_t)rd32(b);
    s->groupTop = (int32_t)rd32(b + 4);
    s->groupRight = (int32_t)rd32(b + 8);
    s->groupBottom = (int32_t)rd32(b + 12);
    c->left = s->groupLeft;
    c->top = s->groupTop;
    c->width = Pal_saturate32((int64_t)s->groupRight - s->groupLeft);
    c->height = Pal_saturate32((int64_t)s->groupBottom - s->groupTop);
    return 0;
  case Escher_FSP:
    if ((err = readAtom(&e->main, h, b, 8)) != 0) return err;
    s->shapeType = h->instance;
    s->spid = rd32(b);
    s->flags = (uint16_t)((s->flags & 0xF000) | (rd32(b + 4) & 0xFFF));
    return 0;
  case Escher_FOPT: {
    Escher_Properties_destroy(s->properties);
    s->properties = nullptr;
    unsigned char *body = nullptr;
    if ((err = readBody(&e->main, h->length, &body)) != 0) return err;
    err = Escher_Properties_decode(body, h->length, h->instance, &s->properties);
    Pal_Mem_free(body);
    return err;
  }
  case Escher_ChildAnchor: {
    if ((err = readAtom(&e->main, h, b, 16)) != 0) return err;
    s->childLeft = (int32_t)rd32(b);
    s->childTop = (int32_t)rd32(b + 4);
    s->childRight = (int32_t)rd32(b + 8);
    s->childBottom = (int32_t)rd32(b + 12);
    const Escher_GroupContext *ref = (s->flags & Escher_ShapeFlag_Group) ? c->parent : c;
    int64_t rl = ref ? ref->left : 0, rt = ref ? ref->top : 0, rw = ref ? ref->width : 0, rh = ref ? ref->height : 0;
    s->x = rw ? Pal_saturate32(((int64_t)s->childLeft - rl) * 65536 / rw) : 0;
    s->y = rh ? Pal_saturate32(((int64_t)s->childTop - rt) * 65536 / rh) : 0;
    s->width = rw ? Pal_saturate32(((int64_t)s->childRight - s->childLeft) * 65536 / rw) : 0;
    s->height = rh ? Pal_saturate32(((int64_t)s->childBottom - s->childTop) * 65536 / rh) : 0;
    return 0;
  }
  case Escher_ClientTextbox: return readClient(e, &s->clientTextbox, h);
  case Escher_ClientData: return readClient(e, &s->clientData, h);
  case Escher_ClientAnchor: return readClient(e, &s->clientAnchor, h);
  case Escher_TertiaryFOPT:
    s->tertiaryHeader = *h;
    if ((err = readClient(e, &s->tertiary, h)) != 0) return err;
    if (s->tertiary.data != nullptr && s->tertiary.length % 6 == 0 && s->tertiaryCount == 0 &&
        s->tertiary.length != 0) {
      uint32_t n = s->tertiary.length / 6;
      s->tertiaryPairs = (Escher_TertiaryPair *)Pal_Mem_malloc((size_t)n * sizeof(Escher_TertiaryPair));
      if (s->tertiaryPairs == nullptr) return Error_OutOfMemory;
      for (uint32_t i = 0; i < n; i++) {
        const unsigned char *p = s->tertiary.data + 6 * (size_t)i;
        s->tertiaryPairs[i].id = (uint16_t)(p[0] | p[1] << 8);
        s->tertiaryPairs[i].value = rd32(p + 2);
      }
      s->tertiaryCount = n;
    }
    return 0;
  default: return 0;
  }
}

int readShape(Escher_GroupContext *c, const Escher_RecordHeader *h, Escher_Shape *s) {
  ShapeState st = {c, s};
  return Escher_iteratorStart(&c->escher->main, h->length, shapeRecord, &st);
}

int groupMember(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  (void)it;
  Escher_GroupContext *c = (Escher_GroupContext *)data;
  if (h->type == Escher_SpgrContainer) return Escher_readSpgrContainer(h, c);
  if (h->type != Escher_SpContainer) return 0;
  Escher_Shape *s = Escher_Drawing_addShape(c->drawing);
  if (s == nullptr) return Error_OutOfMemory;
  uint32_t index = c->drawing->shapeCount - 1;
  int err = readShape(c, h, s);
  s = c->drawing->shapes + index;
  s->groupDepth = (s->flags & Escher_ShapeFlag_Group) ? c->depth - 1 : c->depth;
  return err;
}

/* ---- drawings ---- */

struct DrawingState {
  Escher *escher;
  Escher_Drawing *drawing;
  int groupRead;
};

int drawingRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  (void)it;
  DrawingState *st = (DrawingState *)data;
  Escher *e = st->escher;
  if (h->type == Escher_FDG) {
    unsigned char b[8];
    int err = readAtom(&e->main, h, b, 8);
    if (err != 0) return err;
    if (st->drawing != nullptr) return 0; // the first atom holds
    uint32_t csp = rd32(b);
    uint32_t capacity = csp < 8 ? 8 : csp > 4000 ? 4000 : csp;
    Escher_Drawing *d = (Escher_Drawing *)Pal_Mem_calloc(1, sizeof(Escher_Drawing));
    if (d == nullptr) return Error_OutOfMemory;
    d->shapes = (Escher_Shape *)Pal_Mem_calloc(capacity, sizeof(Escher_Shape));
    if (d->shapes == nullptr) {
      Pal_Mem_free(d);
      return Error_OutOfMemory;
    }
    d->shapeCapacity = capacity;
    d->drawingId = h->instance;
    d->lastShapeId = rd32(b + 4);
    st->drawing = d;
    return 0;
  }
  if (h->type != Escher_SpgrContainer && h->type != Escher_SpContainer && h->type != Escher_SolverContainer) return 0;
  if (st->drawing == nullptr) return Escher_Err_NoDrawingAtom;
  if (h->type == Escher_SpgrContainer) {
    if (st->groupRead) return 0;
    st->groupRead = 1;
    Escher_GroupContext top = {nullptr, st->drawing, e, 0, 0, 0, 0, 0};
    return Escher_readSpgrContainer(h, &top);
  }
  if (h->type == Escher_SpContainer) {
    Escher_GroupContext top = {nullptr, st->drawing, e, 0, 0, 0, 0, 0};
    return Escher_readBackground(h, &top);
  }
  Escher_Solver *solver = (Escher_Solver *)Pal_Mem_calloc(1, sizeof(Escher_Solver));
  if (solver == nullptr) return Error_OutOfMemory;
  solver->header = *h;
  int err = readBody(&e->main, h->length, &solver->body);
  if (err != 0) {
    Pal_Mem_free(solver);
    return err;
  }
  for (Escher_Solver *old = st->drawing->solvers; old != nullptr;) {
    Escher_Solver *next = old->next;
    Pal_Mem_free(old->body);
    Pal_Mem_free(old);
    old = next;
  }
  st->drawing->solvers = solver;
  return 0;
}

} // namespace

int Escher_create(Kelda_Context *ctx, Edr *doc, Ole_stream *ole, Ole_stream *delay, Escher **escher,
                  Escher_ShapeFn shapeCallback, Escher_ClientDataFn clientDataCallback, void *user) {
  *escher = nullptr;
  if (ole == nullptr) return Escher_Err_NoStream;
  Escher *e = newEscher(ctx, doc, shapeCallback, clientDataCallback, user);
  if (e == nullptr) return Error_OutOfMemory;
  Escher_stream_from_ole(&e->main, ole);
  if (delay != nullptr) Escher_stream_from_ole(&e->delay, delay);
  int err = readDrawingGroup(e);
  if (err != 0) {
    Escher_destroy(e);
    return err;
  }
  *escher = e;
  return 0;
}

int Escher_createFromMemory(Kelda_Context *ctx, Edr *doc, const void *data, uint32_t size, Escher **escher,
                            Escher_ShapeFn shapeCallback, Escher_ClientDataFn clientDataCallback, void *user) {
  *escher = nullptr;
  if (data == nullptr || size == 0) return Escher_Err_NoStream;
  Escher *e = newEscher(ctx, doc, shapeCallback, clientDataCallback, user);
  if (e == nullptr) return Error_OutOfMemory;
  Escher_stream_from_memory(&e->main, data, size);
  int err = readDrawingGroup(e);
  if (err != 0) {
    Escher_destroy(e);
    return err;
  }
  *escher = e;
  return 0;
}

int Escher_createMSWordPicture(Kelda_Context *ctx, Edr *doc, Ole_stream *ole, Escher **escher,
                               Escher_ShapeFn shapeCallback, void *user) {
  *escher = nullptr;
  if (ole == nullptr) return Escher_Err_NoStream;
  Escher *e = newEscher(ctx, doc, shapeCallback, nullptr, user);
  if (e == nullptr) return Error_OutOfMemory;
  Escher_stream_from_ole(&e->main, ole);
  Escher_Drawing *d = nullptr;
  Escher_RecordHeader h;
  int err = Escher_readRecordHeader(&e->main, &h);
  if (err == 0) {
    d = (Escher_Drawing *)Pal_Mem_calloc(1, sizeof(Escher_Drawing));
    if (d == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    Escher_GroupContext top = {nullptr, d, e, 0, 0, 0, 0, 0};
    err = Escher_readSpgrContainer(&h, &top);
  }
  if (err == 0 && Escher_stream_tell(&e->main) < Escher_stream_size(&e->main)) {
    err = Escher_readRecordHeader(&e->main, &h);
    if (err == 0 && h.type == Escher_FBSE) err = Escher_BStore_initialise(e, &h);
  }
  if (err != 0) {
    Escher_Drawing_destroy(d);
    Escher_destroy(e);
    return err;
  }
  e->pictureDrawing = d;
  *escher = e;
  return 0;
}

int Escher_readDrawing(Escher *escher, Escher_Drawing **drawing) {
  Escher_RecordHeader h;
  int err = Escher_readRecordHeader(&escher->main, &h);
  if (err != 0) return err;
  DrawingState st = {escher, nullptr, 0};
  err = Escher_iteratorStart(&escher->main, h.length, drawingRecord, &st);
  if (err != 0) {
    Escher_Drawing_destroy(st.drawing);
    return err;
  }
  *drawing = st.drawing;
  return 0;
}

int Escher_readSpgrContainer(const Escher_RecordHeader *header, Escher_GroupContext *parent) {
  if (parent->depth + 1 > Escher_MaxGroupDepth) return Escher_Err_TooDeep;
  Escher_GroupContext c = {parent, parent->drawing, parent->escher, parent->depth + 1, 0, 0, 0, 0};
  if (header->type == Escher_SpgrContainer)
    return Escher_iteratorStart(&c.escher->main, header->length, groupMember, &c);
  if (header->type == Escher_SpContainer) return groupMember(&c, nullptr, header);
  return Escher_stream_skip(&c.escher->main, header->length);
}

int Escher_readBackground(const Escher_RecordHeader *header, Escher_GroupContext *context) {
  Escher_GroupContext c = {context, context->drawing, context->escher, -1, 0, 0, 0, 0};
  finaliseShape(&c.drawing->background);
  return readShape(&c, header, &c.drawing->background);
}

Escher_Shape *Escher_Drawing_addShape(Escher_Drawing *drawing) {
  if (drawing->shapeCount == drawing->shapeCapacity) {
    uint64_t capacity = (uint64_t)drawing->shapeCapacity + drawing->shapeCapacity / 4 + 8;
    if (capacity > UINT32_MAX / sizeof(Escher_Shape)) return nullptr;
    Escher_Shape *grown = (Escher_Shape *)Pal_Mem_realloc(drawing->shapes, (size_t)capacity * sizeof(Escher_Shape));
    if (grown == nullptr) return nullptr;
    drawing->shapes = grown;
    drawing->shapeCapacity = (uint32_t)capacity;
  }
  Escher_Shape *s = drawing->shapes + drawing->shapeCount++;
  memset(s, 0, sizeof *s);
  return s;
}

int Escher_setEdrDrawingInfo(Escher *escher, Edr *doc) {
  return Edr_DrawingInfo_create(doc, escher->fdgg, escher->fdgg != nullptr ? escher->fdggLength : 0);
}

void Escher_Drawing_destroy(Escher_Drawing *drawing) {
  if (drawing == nullptr) return;
  finaliseShape(&drawing->background);
  for (uint32_t i = 0; i < drawing->shapeCount; i++) finaliseShape(drawing->shapes + i);
  for (Escher_Solver *s = drawing->solvers; s != nullptr;) {
    Escher_Solver *next = s->next;
    Pal_Mem_free(s->body);
    Pal_Mem_free(s);
    s = next;
  }
  Pal_Mem_free(drawing->shapes);
  Pal_Mem_free(drawing);
}

void Escher_OnDemandPage_Drawing_destroy(Escher *escher, Escher_Drawing *drawing) {
  if (drawing == nullptr) return;
  for (uint32_t i = 0; escher != nullptr && i < drawing->shapeCount; i++) {
    const Escher_Property *pib = Escher_Properties_findProp(Escher_Prop_pib, drawing->shapes[i].properties);
    if (pib != nullptr && pib->type == Escher_PropType_Number && pib->value.number >= 1 &&
        pib->value.number <= escher->blipCount)
      Escher_BStore_destroyBlip(escher, pib->value.number - 1);
  }
  Escher_Drawing_destroy(drawing);
}

void Escher_destroy(Escher *escher) {
  if (escher == nullptr) return;
  Escher_BStore_finalise(escher);
  for (uint32_t i = 0; i < escher->clusterCount; i++) Escher_Drawing_destroy(escher->clusters[i].drawing);
  Pal_Mem_free(escher->clusters);
  Pal_Mem_free(escher->fdgg);
  Edr_Style_destroyProperty(&escher->scratch);
  Pal_Mem_free(escher);
}

/* ---- copying a Word document's drawing records ---- */

namespace {

int copyBytes(Ole_stream *source, Ole_stream *target, uint32_t length) {
  unsigned char buffer[4096];
  while (length != 0) {
    uint32_t n = length < sizeof buffer ? length : (uint32_t)sizeof buffer;
    int err = Ole_stream_readGeneric(source, buffer, n);
    if (err == 0) err = Ole_stream_writeGeneric(target, buffer, n);
    if (err != 0) return err;
    length -= n;
  }
  return 0;
}

// A record body read through the stream record's bounds.
int readOleBody(Ole_stream *source, uint32_t length, unsigned char **out) {
  Escher_stream s;
  Escher_stream_from_ole(&s, source);
  return readBody(&s, length, out);
}

struct Copy {
  Ole_stream *sourceDelay, *source, *targetDelay, *target;
};

int copyFbse(const Copy &c, unsigned char *body, uint32_t length) {
  if (length < 32) return 0;
  uint32_t size = rd32(body + 20), foDelay = rd32(body + 28);
  if (size == 0 || foDelay == 0xFFFFFFFF || c.sourceDelay == nullptr || c.targetDelay == nullptr) return 0;
  uint32_t delaySize = Ole_stream_size(c.sourceDelay);
  if (foDelay > delaySize || size > delaySize - foDelay) return 0; // left as it was
  unsigned char *blip = (unsigned char *)Pal_Mem_malloc(size);
  if (blip == nullptr) return Error_OutOfMemory;
  int err = Ole_stream_seek(c.sourceDelay, foDelay, 0);
  if (err == 0) err = Ole_stream_readGeneric(c.sourceDelay, blip, size);
  if (err != 0) {
    Pal_Mem_free(blip);
    return 0;
  }
  err = Ole_stream_seekX(c.targetDelay, 0, 2);
  uint32_t at = Ole_stream_tell(c.targetDelay);
  if (err == 0) err = Ole_stream_writeGeneric(c.targetDelay, blip, size);
  Pal_Mem_free(blip);
  if (err != 0) return err;
  body[28] = (unsigned char)at;
  body[29] = (unsigned char)(at >> 8);
  body[30] = (unsigned char)(at >> 16);
  body[31] = (unsigned char)(at >> 24);
  return 0;
}

int copyFopt(const Copy &c, const unsigned char *body, uint32_t length, uint32_t n) {
  if ((uint64_t)n * 6 > length) return Escher_Err_Malformed;
  static const unsigned char zero[6] = {0};
  int err = 0;
  for (uint32_t i = 0; i < n && err == 0; i++) {
    uint32_t id = (body[6 * i] | body[6 * i + 1] << 8) & 0x3FFF;
    if (id == 0x010B || id == 0x013F || id == 0x033A || id == 0) err = Ole_stream_writeGeneric(c.target, zero, 6);
  }
  for (uint32_t i = 0; i < n && err == 0; i++) {
    unsigned char e[6];
    memcpy(e, body + 6 * i, 6);
    uint32_t id = (e[0] | e[1] << 8) & 0x3FFF;
    if (id == 0x010B || id == 0x013F || id == 0x033A || id == 0) continue;
    if (id == Escher_Prop_lTxid) e[2] = e[3] = 0;
    err = Ole_stream_writeGeneric(c.target, e, 6);
  }
  if (err == 0) err = Ole_stream_writeGeneric(c.target, body + 6 * n, length - 6 * n);
  return err;
}

int copySpan(const Copy &c, uint32_t span, int depth) {
  if (depth > Escher_MaxGroupDepth) return Escher_Err_TooDeep;
  uint64_t done = 0;
  while (done < span) {
    unsigned char raw[8];
    int err = Ole_stream_readGeneric(c.source, raw, 8);
    if (err != 0) return err;
    Escher_RecordHeader h;
    Escher_translateRecordHeader(raw, &h);
    done += 8 + (uint64_t)h.length;
    if (done > span) return Escher_Err_Malformed;
    if ((err = Ole_stream_writeGeneric(c.target, raw, 8)) != 0) return err;
    if (h.type >= Escher_DggContainer && h.type <= Escher_SpContainer) {
      if ((err = copySpan(c, h.length, depth + 1)) != 0) return err;
      if ((h.type == Escher_DggContainer || h.type == Escher_DgContainer) && done < span) {
        if ((err = copyBytes(c.source, c.target, 1)) != 0) return err;
        done++;
      }
      continue;
    }
    if (h.type != Escher_FBSE && h.type != Escher_FOPT && h.type != Escher_FSP) {
      if ((err = copyBytes(c.source, c.target, h.length)) != 0) return err;
      continue;
    }
    unsigned char *body = nullptr;
    if ((err = readOleBody(c.source, h.length, &body)) != 0) return err;
    if (h.type == Escher_FBSE) {
      err = copyFbse(c, body, h.length);
      if (err == 0) err = Ole_stream_writeGeneric(c.target, body, h.length);
    } else if (h.type == Escher_FOPT) {
      err = copyFopt(c, body, h.length, h.instance);
    } else {
      if (h.length >= 8) body[4] &= (unsigned char)~Escher_ShapeFlag_OleShape;
      err = Ole_stream_writeGeneric(c.target, body, h.length);
    }
    Pal_Mem_free(body);
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

int Escher_saveMSWordPicture(Ole_stream *sourceDelay, Ole_stream *source, Ole_stream *targetDelay, Ole_stream *target,
                             uint32_t offset, uint32_t length) {
  if (source == nullptr || target == nullptr) return Escher_Err_NoStream;
  int err = Ole_stream_seek(source, offset, 0);
  if (err == 0 && targetDelay != nullptr) err = Ole_stream_seekX(targetDelay, 0, 2);
  if (err == 0) err = copySpan(Copy{sourceDelay, source, targetDelay, target}, length, 0);
  return err;
}
