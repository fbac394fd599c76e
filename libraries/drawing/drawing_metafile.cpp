// Metafiles in drawings: a picture kept as a Windows metafile is played
// through the metafile player with output callbacks that make static
// objects directly in the shape's containers (paths, text, bitmaps,
// clipping containers for the metafile's clips), so it stays vector.
#include <string.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/files/file.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/wmf/wmf.h"

namespace {

enum { OfficeHeader = 34, MaxInflated = 32 * 1024 * 1024 };

struct Playback {
  ShapeContext *sc;
  const Wasp_Transform *transform; // given to every container made
  int pushed;                      // containers pushed by the metafile's clips
};

int32_t rd32(const uint8_t *p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

int wmfKelda(void *caller, Kelda_Context **ctx) {
  *ctx = ((Playback *)caller)->sc->dc->ctx;
  return 0;
}

int wmfSetStyle(void *, const WMF_OutputStyle *) { return 0; }
int wmfSetupTextStyle(void *, const WMF_OutputStyle *, int) { return 0; }
int wmfSetOrigin(void *) { return 0; }

int addObject(Playback *pb, Wasp_Path *path, const Renderer_PathStyle *attrs, const Layout_Colour *colour, int owns) {
  Renderer_PathStyle *copy = PathAttrs_copy(attrs);
  if (copy == nullptr) return 1;
  Layout_Item item = {};
  item.object = pb->sc->shape;
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_PathObject_create(pb->sc->dc->state, &o, path, &item, nullptr, copy, nullptr, colour);
  if (err != 0) {
    Pal_Mem_free(copy);
    return err;
  }
  if (owns) o->flags1 |= Layout_Flag1_OwnsData;
  insertShapeObject(pb->sc, o);
  return 0;
}

int wmfPath(void *caller, Wasp_Path **path, const WMF_OutputStyle *style) {
  Playback *pb = (Playback *)caller;
  Wasp_Path *p = *path;
  *path = nullptr;
  if (p == nullptr) return 0;
  int mode = style->paintMode;
  if (mode < 0 || mode > 2) {
    Wasp_Path_destroy(p);
    return 0;
  }
  int err = 0, taken = 0;
  if (mode == 0 || mode == 2) {
    Renderer_PathStyle fill = {};
    fill.kind = Renderer_PathStyle_Fill;
    fill.fillRule = style->fillRule;
    Layout_Colour c = {style->fillColour[0], style->fillColour[1], style->fillColour[2], style->fillColour[3]};
    err = addObject(pb, p, &fill, &c, 1);
    if (err == 0) taken = 1;
  }
  if (err == 0 && (mode == 0 || mode == 1)) {
    Renderer_PathStyle line = {};
    line.kind = Renderer_PathStyle_Stroke;
    // Bevel join, butt caps, and never thinner than one device pixel (a
    // metafile's thin and dotted pens are drawn so where it was made).
    line.stroke.flags = 4 | 1;
    line.stroke.width = style->lineWidth;
    line.stroke.mitreLimit = 0x10000;
    Layout_Colour c = {style->lineColour[0], style->lineColour[1], style->lineColour[2], style->lineColour[3]};
    err = addObject(pb, p, &line, &c, !taken);
    if (err == 0) taken = 1;
  }
  if (!taken) Wasp_Path_destroy(p);
  return err;
}

// A run of the metafile's text at (x, y), in the font its style names:
// weight class (weight - 50) / 100 (8 beyond 8 or below 0), italic, an
// underline, the height in points (8 when it has none); rotated by the
// escapement and moved by its alignment from the reference point.
int wmfText(void *caller, const WMF_OutputStyle *style, int32_t escapement, int32_t x, int32_t y,
            const uint16_t *text, int32_t length) {
  Playback *pb = (Playback *)caller;
  Layout_State *s = pb->sc->dc->state;
  if (text == nullptr || length <= 0 || s == nullptr || s->layoutContext == nullptr) return 0;
  Layout_TextAttrs attrs = {};
  int32_t weight = (style->weight - 50) / 100;
  attrs.fontStyle = (uint32_t)(weight > 8 || weight < 0 ? 8 : weight) | (style->italic == 2 ? 0x100u : 0);
  if (style->underline == 2) attrs.decoration |= Layout_Text_Underline;
  attrs.underlineCount = 1;
  attrs.underlineSpaces = 1;
  int64_t size = (int64_t)style->height * 72;
  attrs.fontSize = size > 0 && size <= INT32_MAX ? (int32_t)size : 8 << 16;
  int err = Layout_Font_get(s->ctx, &s->layoutContext->fonts, style->faceName, attrs.fontStyle,
                            Edr_Internal_getFontLang(s->doc), &attrs.font);
  if (err != 0) return err;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  Layout_TextPart *part = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  part->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * ((size_t)length + 1));
  if (part->text == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  memcpy(part->text, text, sizeof(uint16_t) * (size_t)length);
  part->text[length] = 0;
  part->length = length;
  o->flags1 |= Layout_Flag1_OwnsData;
  if (Layout_TextAttrs_getCached(&s->layoutContext->cache, &attrs, &part->attrs) != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  o->flags2 |= Layout_Flag2_CachedAttrs;
  part->colour = {style->fillColour[0], style->fillColour[1], style->fillColour[2], style->fillColour[3]};
  o->source = pb->sc->shape;
  err = Layout_setBBoxOnObject(o);
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err;
  }
  // The reference point's offset from the baseline origin (layout space,
  // y upwards): left, centre or right; top, baseline or bottom.
  int32_t w = o->box.x1 - o->box.x0;
  Point offset = {style->hAlign == 1 ? -(w / 2) : style->hAlign == 2 ? -o->box.x1 : 0,
                  style->vAlign == 0 ? -o->box.y1 : style->vAlign == 2 ? -o->box.y0 : 0};
  if (escapement != 0) {
    Wasp_Transform turn = {0x10000, 0, 0, 0x10000, 0, 0};
    Wasp_Transform_rotate(&turn, (int32_t)((int64_t)escapement * 65536 / 10));
    Point turned;
    Wasp_Transform_transformPoint(&turned, offset, &turn);
    offset = turned;
    err = Layout_copyTransform(s, o, &turn);
    if (err != 0) {
      Edr_Layout_StaticObject_destroy(o);
      return err;
    }
  }
  o->dx = Layout_sat((int64_t)x + offset.x);
  o->dy = Layout_sat((int64_t)y + offset.y);
  insertShapeObject(pb->sc, o);
  return 0;
}

int wmfBitmap(void *caller, const WMF_OutputStyle *, int32_t width, int32_t height, uint8_t **buffer,
              size_t dibLength, const int32_t rect[4], const Wasp_Transform *transform) {
  Playback *pb = (Playback *)caller;
  ShapeContext *sc = pb->sc;
  File *file = nullptr;
  int err = File_openMemFss(*buffer, dibLength + 14, 1, File_Mode_Read, &file, nullptr, sc->dc->ctx);
  if (err != 0) return err;
  *buffer = nullptr;
  uint32_t flags = height < 0 && transform != nullptr && transform->a < 0 ? 0xA05u : 0x205u;
  Image_Handle *image = nullptr;
  err = Image_createFromFile(sc->dc->ctx, file, nullptr, nullptr, width, height, flags, &image);
  if (err != 0) return err == 1 ? 1 : 0; // an undecodable bitmap draws nothing
  BoundingBox box = {rect[0] < rect[2] ? rect[0] : rect[2], rect[1] < rect[3] ? rect[1] : rect[3],
                     rect[0] < rect[2] ? rect[2] : rect[0], rect[1] < rect[3] ? rect[3] : rect[1]};
  err = addImage(sc, nullptr, &box, nullptr, 0, image, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
  Image_destroy(image);
  return err;
}

// A container with clips (taken) pushed as the last child of the current
// parent, carrying the playback's transform.
int pushClipContainer(Playback *pb, Edr_Layout_Clip *clips) {
  Layout_Container *c = nullptr;
  int err = Drawing_newContainer(pb->sc->dc, &c);
  if (err != 0) {
    Edr_Layout_Clip_destroyList(clips);
    return err;
  }
  c->clips = clips;
  if (pb->transform != nullptr && Wasp_Transform_dup(pb->transform, &c->transform) != 0) {
    Edr_Layout_destroyContainerList(c);
    return 1;
  }
  err = insertContainerAsLastChild(pb->sc, c);
  if (err != 0) {
    Edr_Layout_destroyContainerList(c);
    return err;
  }
  pb->pushed++;
  return 0;
}

int wmfSelectClipPath(void *caller, const Wasp_Path *path, const WmfOutputCallbacks *) {
  Playback *pb = (Playback *)caller;
  if (path == nullptr) return 0;
  // The list keeps its own copy: the player frees its path.
  Edr_Layout_Clip clip = {};
  clip.path = (Wasp_Path *)path;
  clip.ownsPath = 1;
  Edr_Layout_Clip *list = nullptr;
  int err = Edr_Layout_Clip_copyAndUpdateList(&list, nullptr, &clip);
  if (err != 0) return err;
  return pushClipContainer(pb, list);
}

int wmfIntersectClipRect(void *caller, const int32_t r[4], const WmfOutputCallbacks *) {
  Playback *pb = (Playback *)caller;
  Wasp_Path *path = nullptr;
  int err = Wasp_Path_create(&path, 0x10000);
  if (err != 0) return err;
  BoundingBox box = {r[0] < r[2] ? r[0] : r[2], r[1] < r[3] ? r[1] : r[3], r[0] < r[2] ? r[2] : r[0],
                     r[1] < r[3] ? r[3] : r[1]};
  err = Wasp_Path_box(path, &box);
  // The list keeps its own copy: the rectangle's path goes below.
  Edr_Layout_Clip clip = {};
  clip.path = path;
  clip.ownsPath = 1;
  Edr_Layout_Clip *list = nullptr;
  // The rectangle nests inside the clip in force.
  if (err == 0) err = Edr_Layout_Clip_copyAndUpdateList(&list, getContainerContext(pb->sc, 0)->current->clips, &clip);
  Wasp_Path_destroy(path);
  if (err != 0) return err;
  return pushClipContainer(pb, list);
}

int wmfPopClipPath(void *caller) {
  Playback *pb = (Playback *)caller;
  if (pb->pushed == 0) return 0; // surplus pops are ignored
  popContainer(pb->sc);
  pb->pushed--;
  // Later drawing lands above what the popped clip held: a container after
  // it with the clip now in force.
  Shape_ContainerEntry *top = getContainerContext(pb->sc, 0);
  Edr_Layout_Clip *list = nullptr;
  int err = Edr_Layout_Clip_copyAndUpdateList(&list, top->current->clips, nullptr);
  if (err != 0) return err;
  Layout_Container *c = nullptr;
  err = Drawing_newContainer(pb->sc->dc, &c);
  if (err != 0) {
    Edr_Layout_Clip_destroyList(list);
    return err;
  }
  c->clips = list;
  if (pb->transform != nullptr && Wasp_Transform_dup(pb->transform, &c->transform) != 0) {
    Edr_Layout_destroyContainerList(c);
    return 1;
  }
  Layout_Container *parent = top->parent;
  if (parent != nullptr && parent->content == nullptr) {
    parent->content = c;
  } else {
    Layout_Container *chain = parent != nullptr ? (Layout_Container *)parent->content : pb->sc->dc->top;
    Layout_Container_add(chain, c);
  }
  top->current = c;
  top->last = nullptr;
  return 0;
}

const WmfOutputCallbacks Callbacks = {
    wmfKelda, wmfSetStyle, nullptr, wmfPath, wmfSetupTextStyle, wmfText, wmfBitmap,
    wmfPopClipPath, wmfIntersectClipRect, wmfSelectClipPath, wmfSetOrigin,
};

// Errors that mean the metafile cannot be played: nothing drawn, success.
int unplayable(int err) { return (err & ~0xFF) == Error_Wmf || err == 0x1601 || err == 51; }

// The bounds a blip is played with. The blip header's rectangle serves a
// WMF, which has no box of its own. An EMF's is often in other units (its
// frame in hundredths of a millimetre, or a made-up square) and would fit
// the wrong part of the picture's space into the box: the EMF's own frame
// serves, else its header's bounds (null).
const int32_t *blipBounds(const uint8_t *data, size_t length, const int32_t *header, int32_t frame[4]) {
  int kind = WMF_emfFrameBox(data, length, frame);
  return kind == 0 ? header : kind == 1 ? frame : nullptr;
}

} // namespace

int addWmf(ShapeContext *sc, const BoundingBox *box, const uint8_t *data, uint32_t length,
           const Wasp_Transform *transform) {
  if (data == nullptr || length == 0) return 0;
  Playback pb = {sc, transform, 0};
  // The player fits the picture into its output box with y negated: the
  // box goes in drawing coordinates (y downwards), the output comes back
  // in layout space.
  int32_t out[4] = {box->x0, -box->y1, box->x1, -box->y0};
  if (transform != nullptr) {
    Shape_ContainerEntry *top = getContainerContext(sc, 0);
    if (top->current->transform == nullptr && Wasp_Transform_dup(transform, &top->current->transform) != 0) return 1;
  }
  int err;
  if (sc->dc->drawingml) {
    err = WMF_Core_Parse(data, length, &pb, &Callbacks, out, nullptr, 0, 0);
  } else {
    if (length < OfficeHeader) return 0;
    uint32_t size = (uint32_t)rd32(data);
    int32_t bounds[4];
    for (int i = 0; i < 4; i++) bounds[i] = (int16_t)(rd32(data + 4 + 4 * i) & 0xFFFF);
    const uint8_t *play = data + OfficeHeader;
    size_t playLength = length - OfficeHeader;
    uint8_t *inflated = nullptr;
    if (data[32] == 0) {
      if (size == 0) return 0;
      // A declared size beyond 64 times the stored bytes (or 32 MiB) is
      // not believed: the stored bytes are played as they are.
      uint64_t cap = (uint64_t)playLength * 64;
      if (cap > MaxInflated) cap = MaxInflated;
      if (size <= cap) {
        inflated = (uint8_t *)Pal_Mem_malloc(size);
        if (inflated == nullptr) return 1;
        err = ZLib_inflateStream(play, playLength, inflated, size);
        if (err != 0) {
          Pal_Mem_free(inflated);
          return unplayable(err) ? 0 : err;
        }
        play = inflated;
        playLength = size;
      }
    }
    int32_t frame[4];
    err = WMF_Core_Parse(play, playLength, &pb, &Callbacks, out, blipBounds(play, playLength, bounds, frame), 0, 0);
    Pal_Mem_free(inflated);
  }
  while (pb.pushed > 0) {
    popContainer(sc);
    pb.pushed--;
  }
  return unplayable(err) ? 0 : err;
}
