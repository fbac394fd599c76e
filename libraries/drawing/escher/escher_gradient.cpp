/*
 * Turns the gradient fill properties of a one-shape drawing into a style gradient, in two stages.
 * Escher_getGradient builds an Escher_FillDescription from the fill colour and type and lets
 * Escher_readGradient add angle, focus, end colour and stop array. Escher_makeGradient then picks
 * the stops, orders or mirrors them by focus, and places them on a linear, square or radial
 * geometry. Positions and geometry are 16.16 fractions, 0x10000 being the whole. The description
 * owns its stop array until Escher_makeGradient frees it; Escher_FillDescription_destroy releases
 * what remains.
 */
#include "libraries/drawing/escher/escher_gradient.h"

#include <stdlib.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// rgba holds red in the top byte and alpha in the lowest, the reverse of the property colour words
// that setRgb takes. A position of 0x8000 is halfway.
struct PresetStop {
  uint32_t rgba;
  int32_t position;
};

// count says how many of the ten slots are in use; the others stay zero.
struct Preset {
  int count;
  PresetStop stops[10];
};

// C makes an opaque colour, so C(0xFF8200) is 0xFF8200FF; CA takes the alpha as well.
#define C(rgb) (((uint32_t)(rgb) << 8) | 0xFF)
#define CA(rgb, a) (((uint32_t)(rgb) << 8) | (a))

// The row is colourCount minus Escher_Gradient_FirstPreset, so moving or inserting a row changes
// which gradient a stored number selects. Positions rise within a row.
const Preset presets[24] = {
    {5, {{C(0x000082), 0}, {C(0x66008F), 0x4ccd}, {C(0xBA0066), 0xa666}, {C(0xFF0000), 0xe666}, {C(0xFF8200), 0x10000}}},
    {6, {{C(0x000000), 0}, {C(0x000040), 0x3333}, {C(0x400040), 0x8000}, {C(0x8F0040), 0xc000}, {C(0xF27300), 0xe666},
         {C(0xFFBF00), 0x10000}}},
    {5, {{C(0x000000), 0}, {C(0x0A128C), 0x6666}, {C(0x181CC7), 0xb333}, {C(0x7005D4), 0xe148}, {C(0x8C3D91), 0x10000}}},
    {4, {{C(0x5E9EFF), 0}, {C(0x85C2FF), 0x6666}, {C(0xC4D6EB), 0xb333}, {C(0xFFEBFA), 0x10000}}},
    {10, {{C(0xDCEBF5), 0}, {C(0x83A7C3), 0x147b}, {C(0x768FB9), 0x2148}, {C(0x83A7C3), 0x35c3}, {C(0xFFFFFF), 0x851f},
          {C(0x9C6563), 0x8f5c}, {C(0x80302D), 0x947b}, {C(0xC0524E), 0xb5c3}, {C(0xEBDAD4), 0xf0a4},
          {C(0x55261C), 0x10000}}},
    {8, {{C(0xFC9FCB), 0}, {C(0xF8B049), 0x2148}, {C(0xF8B049), 0x35c3}, {C(0xFEE7F2), 0xa148}, {C(0xF952A0), 0xab85},
         {C(0xC50849), 0xb0a4}, {C(0xB43E85), 0xd1ec}, {C(0xF8B049), 0x10000}}},
    {4, {{C(0x03D4A8), 0}, {C(0x21D6E0), 0x4000}, {C(0x0087E6), 0xc000}, {C(0x005CBF), 0x10000}}},
    {6, {{C(0xCCCCFF), 0}, {C(0x99CCFF), 0x2e14}, {C(0x9966FF), 0x5c29}, {C(0xCC99FF), 0x9c29}, {C(0x99CCFF), 0xd1ec},
         {C(0xCCCC0F), 0x10000}}},
    {4, {{C(0xFFF200), 0}, {C(0xFF7A00), 0x7333}, {C(0xFF0300), 0xb333}, {C(0x4D0808), 0x10000}}},
    {4, {{C(0x8488C4), 0x8000}, {C(0xD4DEFF), 0x87ae}, {C(0xD4DEFF), 0xd47b}, {C(0x96AB94), 0x10000}}},
    {3, {{C(0xDDEBCF), 0}, {C(0x9CB86E), 0x8000}, {C(0x156B13), 0x10000}}},
    {7, {{C(0x3399FF), 0}, {C(0x00CCCC), 0x28f6}, {C(0x9999FF), 0x7852}, {C(0x2E6792), 0x999a}, {C(0x3333CC), 0xb5c3},
         {C(0x1170FF), 0xcf5c}, {C(0x006699), 0x10000}}},
    {6, {{C(0xFBEAC7), 0}, {C(0xFEE7F2), 0x2e14}, {C(0xFAC77D), 0x5c29}, {C(0xFBA97D), 0x9c29}, {C(0xFBD49C), 0xd1ec},
         {C(0xFEE7F2), 0x10000}}},
    {3, {{C(0xFFEFD1), 0}, {C(0xF0EBD5), 0xa666}, {C(0xD1C39F), 0x10000}}},
    {4, {{C(0xD6B19C), 0}, {C(0xD49E6C), 0x4ccd}, {C(0xA65528), 0xb333}, {C(0x663012), 0x10000}}},
    {7, {{C(0xA603AB), 0}, {C(0x0819FB), 0x35c3}, {C(0x1A8D48), 0x599a}, {C(0xFFFF00), 0x851f}, {C(0xEE3F17), 0xbae1},
         {CA(0xE81766, 0), 0xe148}, {CA(0xA603AB, 0), 0x10000}}},
    {5, {{C(0xFF3399), 0}, {C(0xFF6633), 0x4000}, {C(0xFFFF00), 0x8000}, {C(0x01A78F), 0xc000}, {C(0x3366FF), 0x10000}}},
    {6, {{C(0xE6DCAC), 0}, {C(0xE6D78A), 0x1eb8}, {C(0xC7AC4C), 0x4ccd}, {C(0xE6D78A), 0x7333}, {C(0xC7AC4C), 0xc51f},
         {C(0xE6DCAC), 0x10000}}},
    {8, {{C(0xFBE4AE), 0}, {C(0xBD922A), 0x2148}, {C(0xBD922A), 0x35c3}, {C(0xFBE4AE), 0xa148}, {C(0xBD922A), 0xab85},
         {C(0x835E17), 0xb0a4}, {C(0xA28949), 0xd1ec}, {C(0xFAE3B7), 0x10000}}},
    {8, {{C(0x825600), 0}, {C(0xFFA800), 0x2148}, {C(0x825600), 0x47ae}, {C(0xFFA800), 0x6e14}, {C(0x825600), 0x947b},
         {C(0xFFA800), 0xb852}, {C(0x825600), 0xdeb8}, {C(0xFFA800), 0x10000}}},
    {9, {{C(0xFFFFFF), 0}, {C(0x1F1F1F), 0x28f6}, {C(0xFFFFFF), 0x2e14}, {C(0x636363), 0x6b85}, {C(0xCFCFCF), 0x87ae},
         {C(0xCFCFCF), 0xa8f6}, {C(0x1F1F1F), 0xc28f}, {C(0xFFFFFF), 0xca3d}, {C(0x7F7F7F), 0x10000}}},
    {8, {{C(0xCBCBCB), 0}, {C(0x5F5F5F), 0x2148}, {C(0x5F5F5F), 0x35c3}, {C(0xFFFFFF), 0xa148}, {C(0xB2B2B2), 0xab85},
         {C(0x292929), 0xb0a4}, {C(0x777777), 0xd1ec}, {C(0xEAEAEA), 0x10000}}},
    {6, {{C(0xFFFFFF), 0}, {C(0xE6E6E6), 0x11ec}, {C(0x7D8496), 0x51ec}, {C(0xE6E6E6), 0x7852}, {C(0x7D8496), 0xd99a},
         {C(0xE6E6E6), 0x10000}}},
    {8, {{C(0x000082), 0}, {C(0x0047FF), 0x2148}, {C(0x000082), 0x47ae}, {C(0x0047FF), 0x6e14}, {C(0x000082), 0x947b},
         {C(0x0047FF), 0xb852}, {C(0x000082), 0xdeb8}, {C(0x0047FF), 0x10000}}}};

#undef C
#undef CA

// Property colour words keep red in the low byte: 0x0000FF is pure red. Kind 0 marks a literal
// colour, as opposed to kind 1, a colour index.
void setRgb(Edr_Style_GradientStop *s, uint32_t word, uint8_t alpha) {
  s->kind = 0;
  s->color.r = (uint8_t)word;
  s->color.g = (uint8_t)(word >> 8);
  s->color.b = (uint8_t)(word >> 16);
  s->color.a = alpha;
}

// Opacity is 16.16, so 0x8000 gives alpha 128. A missing property, a non-numeric one, or a value
// of 0x10000 and above gives 255; without that limit 0x10000 would wrap to 0 in the cast.
uint8_t opacityAlpha(const Escher_Property *p) {
  return p != nullptr && p->type == Escher_PropType_Number && p->value.number < 0x10000 ? (uint8_t)(p->value.number >> 8)
                                                                                        : 255;
}

// Filters by type so that callers may read value.number without checking the union themselves.
const Escher_Property *number(uint32_t id, const Escher_Properties *set) {
  const Escher_Property *p = Escher_Properties_findProp(id, set);
  return p != nullptr && p->type == Escher_PropType_Number ? p : nullptr;
}

// Resetting the pointer and count lets Escher_FillDescription_destroy run after
// Escher_makeGradient without finalising the stops twice.
void freeStops(Escher_FillDescription *d) {
  for (int32_t i = 0; d->stops != nullptr && i < d->stopCount; i++) Edr_Style_GradientStop_finalise(d->stops + i);
  Pal_Mem_free(d->stops);
  d->stops = nullptr;
  d->stopCount = 0;
}

// These types carry their own end stops and alpha in the stop array; for the others the array's
// ends are replaced by the description's two colours.
int isDrawingml(int32_t type) { return type >= 10 && type <= 13; }

} // namespace

int isDrawingmlGradientFill(const Escher_FillDescription *description) {
  return description != nullptr && isDrawingml(description->fillType);
}

void Escher_setDrawingmlDirection(Escher_FillDescription *d) {
  const int32_t index = d->angleIndex;
  d->angleIndex = index & 3;
  d->focus = ((index + 1) & 4) ? 0 : 100;
}

// fillType must be set beforehand, as it decides which properties are read and how. Absent or
// non-numeric angle, focus, shade type and offsets leave their fields as they were.
int Escher_readGradient(Escher_FillDescription *d, const Escher_Properties *set) {
  if (d == nullptr || set == nullptr) return Error_MissingArgument;
  const Escher_Property *p;
  // The sign is dropped and the angle divided by 45 in 16.16, so 0x5A0000 (90) gives index 2.
  if ((p = number(Escher_Prop_fillAngle, set)) != nullptr)
    d->angleIndex = (int32_t)((uint32_t)abs((int32_t)p->value.number) / 0x2D0000);
  if ((p = number(Escher_Prop_fillFocus, set)) != nullptr) d->focus = (int32_t)p->value.number;
  // Has to follow the angle and focus reads: it needs the raw index and overwrites any focus taken
  // from the property.
  if (d->fillType == Escher_FillType_DrawingmlLinear) Escher_setDrawingmlDirection(d);
  // Read before the back colour, because bit 8 decides whether that word is a colour or a
  // modifier.
  if ((p = number(Escher_Prop_fillShadeType, set)) != nullptr) d->shadeType = (int32_t)p->value.number;
  if (!isDrawingml(d->fillType)) {
    p = number(Escher_Prop_fillBackColor, set);
    if (p == nullptr) {
      setRgb(&d->second, 0xFFFFFF, 255);
    } else {
      d->fillBackColor = p->value.number;
      // With bit 8 set the word describes how to shade the first colour, and oneColour decodes it
      // later.
      if (d->shadeType & 8)
        d->modifier = p->value.number;
      else
        setRgb(&d->second, p->value.number, 255);
    }
    // Set in the one-colour case too, because oneColour takes its alpha from the second colour.
    d->second.color.a = opacityAlpha(number(Escher_Prop_fillBackOpacity, set));
  }
  if (d->fillType == 5 || d->fillType == 12 || d->fillType == 13) {
    if ((p = number(Escher_Prop_fillToBottom, set)) != nullptr) d->toBottom = (int32_t)p->value.number;
    if ((p = number(Escher_Prop_fillToRight, set)) != nullptr) d->toRight = (int32_t)p->value.number;
  }
  // The stop array counts only when a shade preset property is present as well. An array with an
  // unusable size or count is passed over without an error, leaving the stops as they were.
  const Escher_Property *colours = Escher_Properties_findProp(Escher_Prop_fillShadeColors, set);
  if (Escher_Properties_findProp(Escher_Prop_fillShadePreset, set) != nullptr && colours != nullptr &&
      colours->type == Escher_PropType_Array && colours->value.array != nullptr) {
    const Escher_PropArray *a = colours->value.array;
    // Elements are a colour word and a position: only 8-byte elements are read.
    if (a->elementSize != 8 || a->count == 0 || a->count > 0x10000) return 0;
    freeStops(d);
    d->stops = (Edr_Style_GradientStop *)Pal_Mem_calloc(a->count, sizeof(Edr_Style_GradientStop));
    if (d->stops == nullptr) return Error_OutOfMemory;
    d->stopCount = d->colourCount = (int32_t)a->count;
    // For types other than 10 to 13 the last element is left zeroed, as Escher_makeGradient puts
    // the end colour in that slot.
    uint32_t fill = isDrawingml(d->fillType) ? a->count : a->count - 1;
    const unsigned char *e = Escher_PropArray_data(a);
    for (uint32_t i = 0; i < fill; i++, e += 8) {
      Edr_Style_GradientStop *s = d->stops + i;
      s->color.r = e[0];
      s->color.g = e[1];
      s->color.b = e[2];
      s->color.a = isDrawingml(d->fillType) ? e[3] : 255;
      // Built byte by byte, so the little-endian position needs no alignment and reads the same on
      // any host.
      s->position = (int32_t)((uint32_t)e[4] | (uint32_t)e[5] << 8 | (uint32_t)e[6] << 16 | (uint32_t)e[7] << 24);
    }
  }
  return 0;
}

// Success with a null result means the shape has no numeric fill type, so callers must test the
// pointer as well. On success the caller owns the description and releases it with
// Escher_FillDescription_destroy.
int Escher_getGradient(Escher_FillDescription **out, const Escher_Drawing *drawing) {
  if (out == nullptr || drawing == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (drawing->shapeCount != 1) return Error_BadArgument;
  const Escher_Properties *set = drawing->shapes[0].properties;
  const Escher_Property *type = number(Escher_Prop_fillType, set);
  if (type == nullptr) return 0;
  Escher_FillDescription *d = (Escher_FillDescription *)Pal_Mem_calloc(1, sizeof(Escher_FillDescription));
  if (d == nullptr) return Error_OutOfMemory;
  const Escher_Property *colour = Escher_Properties_findProp(Escher_Prop_fillColor, set);
  int err = 0;
  // A word with this bit set is not taken as RGB; it falls to the last branch, which keeps just
  // the raw word.
  if (colour != nullptr && colour->type == Escher_PropType_Number && (colour->value.number & 0x08000000) == 0) {
    d->fillColor = colour->value.number;
    setRgb(&d->first, colour->value.number, opacityAlpha(number(Escher_Prop_fillOpacity, set)));
  } else if (colour != nullptr && colour->type == Escher_PropType_EdrProperty && colour->value.edr != nullptr) {
    const Edr_Style_Property *p = colour->value.edr;
    // A style colour brings its own alpha byte; the fill opacity property is applied only to a
    // numeric colour.
    if (p->valueCode == Edr_StyleV__Color) {
      memcpy(&d->first.color, p->value.bytes, 4);
    } else if (p->valueCode == Edr_StyleV__ColorIndex) {
      // The packed value holds the index in its low 16 bits and a further byte above them. The
      // local struct merely borrows the property's transform, hence the copy into the description,
      // which finalises its own later.
      Edr_Style_ColorIndex ci = {(uint16_t)(p->value.u & 0xFFFF), (uint8_t)(p->value.u >> 16),
                                 (Edr_Style_ColorTransform *)p->extra.p};
      d->first.kind = 1;
      err = Edr_Style_ColorIndex_copy(&d->first.index, &ci);
    }
  } else if (colour != nullptr && colour->type == Escher_PropType_Number) {
    d->fillColor = colour->value.number;
  }
  // Stored before Escher_readGradient, which branches on it.
  d->fillType = (int32_t)type->value.number;
  if (err == 0) err = Escher_readGradient(d, set);
  if (err != 0) {
    Escher_FillDescription_destroy(d);
    return err;
  }
  *out = d;
  return 0;
}

void Escher_FillDescription_destroy(Escher_FillDescription *d) {
  if (d == nullptr) return;
  freeStops(d);
  Edr_Style_GradientStop_finalise(&d->first);
  Edr_Style_GradientStop_finalise(&d->second);
  Pal_Mem_free(d);
}

namespace {

// The last colour of a one-colour fill: the first darkened or lightened by
// the modifier's amount.
Edr_Style_GradientStop oneColour(const Escher_FillDescription *d) {
  // The struct copy also duplicates the first stop's index, so it is cleared below to keep the
  // result from sharing a transform that the description owns.
  Edr_Style_GradientStop s = d->first;
  s.kind = 0;
  s.index = Edr_Style_ColorIndex{};
  uint32_t op = (d->modifier >> 8) & 0xFF, amount = (d->modifier >> 16) & 0xFF;
  uint8_t *c[3] = {&s.color.r, &s.color.g, &s.color.b};
  for (uint8_t *v : c) {
    uint32_t x = *v;
    // Operation 2 moves towards white, anything else towards black, and a smaller amount is
    // stronger in both. With amount 128, a channel of 100 becomes 255 - 155 * 128 / 256 = 178 when
    // lightened and 50 when darkened.
    if (op == 2) {
      x = 255 - (255 - x) * amount / 256;
    } else {
      x = x * amount / 256;
      if (x > 255) x = 255;
    }
    *v = (uint8_t)x;
  }
  s.color.a = d->second.color.a;
  return s;
}

// Rounds the focus to the nearest 50 and wraps it into 0 to 3: 0 gives 0, 50 gives 1, 100 and -100
// give 2, -50 gives 3. Four is added because % keeps the sign of a negative operand.
int direction(int32_t focus) {
  int32_t r = (abs(focus) + 25) / 50;
  if (focus < 0) r = -r;
  return ((r % 4) + 4) % 4;
}

// Works on a copy so that one source stop can be placed twice at different positions when
// mirrored.
int place(Edr_Style_Gradient *g, int32_t at, const Edr_Style_GradientStop *s, int32_t position) {
  Edr_Style_GradientStop copy = *s;
  copy.position = position;
  return Edr_Style_GradientStops_fill(g, at, &copy);
}

} // namespace

// Uses up the description's stop array on every path past the argument check, while colourCount
// stays set, so a second call on the same description would not see those stops. A zero return can
// still leave a null gradient: for an unhandled fill type, an unknown colour count, or a gradient
// that could not be created.
int Escher_makeGradient(Escher_FillDescription *d, Edr_Style_Gradient **out) {
  if (out == nullptr || d == nullptr) return Error_MissingArgument;
  *out = nullptr;
  int b = direction(d->focus);
  const Preset *preset = nullptr;
  int32_t count;
  if (d->colourCount <= 0) {
    count = 2;
  } else if (d->stops != nullptr) {
    count = d->stopCount;
  } else if (d->colourCount >= Escher_Gradient_FirstPreset && d->colourCount <= Escher_Gradient_LastPreset) {
    preset = presets + (d->colourCount - Escher_Gradient_FirstPreset);
    count = preset->count;
  } else {
    freeStops(d);
    return 0;
  }
  int binary = !isDrawingml(d->fillType);
  // The stops in order: the description's array, the preset, or the two colours.
  Edr_Style_GradientStop *src = (Edr_Style_GradientStop *)Pal_Mem_calloc((size_t)count, sizeof(Edr_Style_GradientStop));
  if (src == nullptr) {
    freeStops(d);
    return Error_OutOfMemory;
  }
  // These are shallow copies, so src is later freed without finalising its stops, and the
  // description's array must outlive the placing loop.
  for (int32_t i = 0; i < count; i++) {
    if (d->stops != nullptr && i < d->stopCount)
      src[i] = d->stops[i];
    else if (preset != nullptr && i < count - 1)
      setRgb(&src[i], 0, 0), src[i].color = Edr_Style_Color{(uint8_t)(preset->stops[i].rgba >> 24),
                                                            (uint8_t)(preset->stops[i].rgba >> 16),
                                                            (uint8_t)(preset->stops[i].rgba >> 8),
                                                            (uint8_t)preset->stops[i].rgba},
                                   src[i].position = preset->stops[i].position;
  }
  if (binary) {
    if (preset == nullptr) {
      src[0] = d->first;
      src[0].position = 0;
    }
    // The end colour replaces the last stop of arrays and presets alike, whereas a preset keeps
    // its own first stop.
    src[count - 1] = (d->shadeType & 8) ? oneColour(d) : d->second;
    src[count - 1].position = 0x10000;
  } else if (d->stops == nullptr) {
    src[0] = d->first;
    src[count - 1] = d->second;
    src[count - 1].position = 0x10000;
  }
  // Mirrored gradients share the middle stop between both halves, so 3 stops need 5 slots, not 6.
  int32_t total = (b == 1 || b == 3) ? 2 * count - 1 : count;
  Edr_Style_Gradient *g = nullptr;
  int err = 0;
  int32_t geometry[5] = {0, 0, 0, 0, 0};
  int kind = -1;
  int32_t t = d->fillType;
  // A target point at the exact centre turns type 12 into the same centred square as types 6 and
  // 11.
  if (t == 6 || t == 11 || (t == 12 && d->toRight == 0x8000 && d->toBottom == 0x8000)) {
    kind = 1;
    geometry[2] = geometry[3] = 0x8000;
  } else if (t == 5 || t == 12) {
    kind = 1;
    geometry[0] = 0x10000 - d->toRight;
    geometry[1] = 0x10000 - d->toBottom;
    geometry[2] = geometry[3] = 0x10000;
  } else if (t == 13) {
    kind = 2;
    int centred = d->toRight == 0x8000 && d->toBottom == 0x8000;
    geometry[0] = centred ? 0x8000 : d->toRight;
    geometry[1] = centred ? 0x8000 : d->toBottom;
    // About 0.7 and 1.4 in 16.16; the value doubles when the focus point is not centred.
    geometry[2] = centred ? 0xB333 : 0x16666;
    geometry[3] = geometry[4] = 0x10000;
  } else if (t == 7) {
    static const int8_t lines[8][4] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 0}, {1, 0, 0, 1},
                                       {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}};
    const int8_t *l = lines[d->angleIndex >= 0 && d->angleIndex <= 7 ? d->angleIndex : 2];
    kind = 0;
    for (int i = 0; i < 4; i++) geometry[i] = l[i] * 0x10000;
  } else if (t == 10) {
    // Index 0 here is the line that index 2 selects for type 7, so the two tables cannot be
    // swapped. Four lines suffice because Escher_setDrawingmlDirection has put the opposite
    // directions into the focus.
    static const int8_t lines[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}};
    const int8_t *l = lines[d->angleIndex & 3];
    kind = 0;
    for (int i = 0; i < 4; i++) geometry[i] = l[i] * 0x10000;
  }
  // Failure to create the gradient is tolerated: the function goes on to its cleanup and returns 0
  // with no gradient.
  if (kind >= 0 && Edr_Style_Gradient_create(&g, total) != 0) {
    Error_setIgnoreErrOom();
    g = nullptr;
  }
  if (g != nullptr) {
    g->reserved[0] = 1;
    g->units = 1;
    g->spreadMethod = 0;
    g->shape = kind; // 1 the square kind, 2 the radial one
    memcpy(g->geometry, geometry, sizeof geometry);
    int mirrorFirstHalf = (b == 1 && d->angleIndex == 0) || (b == 3 && d->angleIndex != 0);
    for (int32_t i = 0; i < count && err == 0; i++) {
      int32_t p = src[i].position;
      if (b == 2) {
        err = place(g, i, src + i, p);
      } else if (b == 0) {
        // Reversing flips both slot and position, so positions still rise with the slot number.
        err = place(g, total - 1 - i, src + i, 0x10000 - p);
      } else if (mirrorFirstHalf) {
        // The source runs inwards from both ends. With two stops, the first colour lands at 0 and
        // 0x10000 and the second at 0x8000; the last source stop is the shared middle and is
        // placed once.
        err = place(g, i, src + i, p / 2);
        if (err == 0 && i < count - 1) err = place(g, total - 1 - i, src + i, 0x10000 - p / 2);
      } else {
        // The source runs outwards from the middle. With two stops, the first colour lands at
        // 0x8000 and the second at both ends; here stop 0 is the shared one.
        err = place(g, count - 1 + i, src + i, 0x8000 + p / 2);
        if (err == 0 && i >= 1) err = place(g, count - 1 - i, src + i, 0x8000 - p / 2);
      }
    }
    // A gradient with some stops missing is never handed out.
    if (err != 0) {
      Edr_Style_Gradient_destroy(g);
      g = nullptr;
    }
  }
  Pal_Mem_free(src);
  freeStops(d);
  *out = g;
  return err;
}
