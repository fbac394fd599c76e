// The content-stream interpreter and its operators: operands on a fixed
// stack, a small state machine of graphics-object states, the graphics-state
// stack (bounded, and kept balanced across nested streams), the text
// matrices and the path under construction.
#include "libraries/pdf/pdf_interpret.h"

#include <math.h>
#include <string.h>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/pdf/pdf_error.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/path.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/images/image.h"

namespace {

// The gap between 1.0f and the next float above it. isZero includes the bound and isOne excludes
// it, so 1 + Eps does not count as one, while the float just below 1, half as far away, does.
const float Eps = 1.1920929e-7f;

int isZero(float v) { return fabsf(v) <= Eps; }
int isOne(float v) { return fabsf(v - 1.0f) < Eps; }

// Sorts a matrix into bits so that PDFInterpret_transformCoord can leave out terms: 32 for a
// diagonal that scales, 16 for a diagonal of ones, 8 for off-diagonal terms, 2 for a translation.
// Neither 32 nor 16 means that both diagonal terms are zero, as on a page turned by 90 degrees.
// The identity gives 16, a plain scale with an offset 32 + 2 = 34, and a quarter turn with an
// offset 8 + 2 = 10.
int32_t kindOf(const float *m) {
  int32_t k = 0;
  if ((!isZero(m[0]) || !isZero(m[3])) && !(isOne(m[0]) && isOne(m[3]))) k |= 32;
  else if (isOne(m[0]) && isOne(m[3])) k |= 16;
  if (!isZero(m[1]) || !isZero(m[2])) k |= 8;
  if (!isZero(m[4]) || !isZero(m[5])) k |= 2;
  return k;
}

// A device coordinate as an integer: the reader's saturating conversion,
// except that the top of the range is 2147483646.
int32_t toDevice(float v) {
  int32_t r = PDF_floatToInt(v);
  return r == INT32_MAX ? 2147483646 : r;
}

// Takes a user-space point through the current matrix to integers. The matrix set up by
// PDFInterpret_init already holds the page scale of 65536 units to the inch, so with a crop box
// starting at 0 and no further cm, x = 72 gives 65536.
void devicePoint(const PDFGState *gs, float x, float y, int32_t *dx, int32_t *dy) {
  float p[2] = {x, y};
  PDFInterpret_transformCoord(gs, p);
  *dx = toDevice(p[0]);
  *dy = toDevice(p[1]);
}

// Marks all three derived text values as stale. Operators that change just some of the inputs
// clear single flags instead, so a new text operator has to decide which of the three it affects.
void clearTextCaches(PDFInterpreter *in) { in->tsmValid = in->advanceValid = in->sizeFactorValid = 0; }

// pushGState copies the font pointer without taking a reference, so a run of states with the same
// font shares one reference, which belongs to the lowest of them. It is given back here when the
// state below holds another font or there is no state below.
void releaseFont(PDFFile *pdf, PDFInterpreter *in, PDFGState *gs) {
  if (gs->font == nullptr) return;
  if (gs->saved != nullptr && gs->saved->font == gs->font) return;
  // The shadow state is a plain copy and owns no font; its pointer is dropped first so that it
  // does not outlive the reference.
  if (in->shadow.font == gs->font) in->shadow.font = nullptr;
  // PDFFont_unsetFontRef is told the interpreter and not a state, and PDFInterpret_fontRefSlot
  // hands out the slot of in->gs. The wanted state is therefore made current for the length of the
  // call.
  PDFGState *keep = in->gs;
  in->gs = gs;
  PDFFont_unsetFontRef(pdf, in);
  in->gs = keep;
  gs->font = nullptr;
}

// Changes font and size of the current state. The size is stored before the font is bound, so it
// holds even when binding fails.
int doSetFont(PDFFile *pdf, PDFInterpreter *in, float size, PDFObject *font) {
  PDFGState *gs = in->gs;
  gs->fontSize = size;
  releaseFont(pdf, in, gs);
  // releaseFont returns early, leaving the pointer in place, when the saved state shares the font.
  // It is cleared here so that the new font is not set over a pointer that belongs to the state
  // below.
  gs->font = nullptr;
  return PDFFont_setFontRef(pdf, in, font);
}

// Saves the state by putting a copy on top of it; the copy becomes current and the old one waits
// behind saved. Nothing in the interpreter changes until the allocation has succeeded, so a
// failure leaves the stack as it was.
int pushGState(PDFInterpreter *in) {
  PDFGState *copy = (PDFGState *)Pal_Mem_malloc(sizeof(PDFGState));
  if (copy == nullptr) return Error_OutOfMemory;
  *copy = *in->gs;
  // The new state counts the clips added under it from zero; those of the states below stay with
  // their own counts and outlast its pop.
  copy->clipCount = 0;
  copy->saved = in->gs;
  in->gs = copy;
  in->gsDepth++;
  return 0;
}

// Pops the states above depth (their clips too); the first error wins.
int popTo(PDFFile *pdf, PDFInterpreter *in, int32_t depth) {
  int result = 0;
  while (in->gsDepth > depth) {
    int err = PDFInterpret_PopGState(pdf, in);
    // The bottom state cannot be popped and gsDepth would stay where it is, so going on would loop
    // for ever. Other errors come from removing clips; the state is gone by then and the loop
    // carries on with the next one.
    if (err == PDF_Error_NoSavedState) break;
    if (result == 0) result = err;
  }
  return result;
}

// An operator's handler takes its operands from the interpreter's stack. It may leave some behind,
// after an error for instance, because PDFInterpret_processOperator clears the rest. Changes of
// state come from the operator table, applied after the handler returns.
typedef int (*Handler)(PDFFile *, PDFInterpreter *, int32_t *state);

// The last operand lies on top, so the array is filled from its end and v[0] becomes the first
// operand written: for "10 20 m", 20 goes to v[1] and then 10 to v[0]. If an operand is missing or
// of the wrong kind, the elements after it have already been written, so callers use the array on
// success.
int popFloats(PDFFile *pdf, PDFInterpreter *in, float *v, int n) {
  for (int i = n - 1; i >= 0; i--) {
    int err = PDFInterpret_popFloat(pdf, in, &v[i]);
    if (err != 0) return err;
  }
  return 0;
}

// ---- path construction ----

int op_m(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[2];
  int err = popFloats(pdf, in, v, 2);
  if (err != 0) return err;
  // The current point and the start of the subpath are kept in user space, for v, which needs the
  // former as a control point, and h, which returns to the latter. The path itself receives device
  // coordinates, so a later change of the matrix does not move points already added.
  in->gs->x = in->startX = v[0];
  in->gs->y = in->startY = v[1];
  int32_t x, y;
  devicePoint(in->gs, v[0], v[1], &x, &y);
  (void)Wasp_Path_moveTo(in->path, x, y);
  return 0;
}

int op_l(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[2];
  int err = popFloats(pdf, in, v, 2);
  if (err != 0) return err;
  in->gs->x = v[0];
  in->gs->y = v[1];
  int32_t x, y;
  devicePoint(in->gs, v[0], v[1], &x, &y);
  return Wasp_Path_lineTo(in->path, x, y);
}

// Adds a curve given as two control points and an end point, six user-space floats in p. The end
// point becomes the current point before the path is extended, so it moves even if bezierTo fails.
int cubic(PDFInterpreter *in, const float *p) {
  int32_t d[6];
  for (int i = 0; i < 3; i++) devicePoint(in->gs, p[2 * i], p[2 * i + 1], &d[2 * i], &d[2 * i + 1]);
  in->gs->x = p[4];
  in->gs->y = p[5];
  return Wasp_Path_bezierTo(in->path, d[0], d[1], d[2], d[3], d[4], d[5]);
}

int op_c(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[6];
  int err = popFloats(pdf, in, v, 6);
  return err != 0 ? err : cubic(in, v);
}

// The four operands are the second control point and the end, so they are popped to v + 2; the
// current point fills the place of the first control point.
int op_v(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[6];
  int err = popFloats(pdf, in, v + 2, 4);
  if (err != 0) return err;
  v[0] = in->gs->x;
  v[1] = in->gs->y;
  return cubic(in, v);
}

// The end point doubles as the second control point: "1 2 3 4 y" gives the controls (1, 2) and (3,
// 4) and the end (3, 4).
int op_y(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[6];
  int err = popFloats(pdf, in, v, 4);
  if (err != 0) return err;
  v[4] = v[2];
  v[5] = v[3];
  return cubic(in, v);
}

int op_h(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  in->gs->x = in->startX;
  in->gs->y = in->startY;
  int err = Wasp_Path_close(in->path);
  // A failed close is recorded and not returned. That is why s, b and b* can call op_h, disregard
  // its result and go on to paint.
  if (err != 0) PDFFile_ignoreError(pdf, err);
  int32_t x, y;
  // Closing leaves the path without an open subpath; the move lets an l that follows h start from
  // the point the figure was closed to.
  devicePoint(in->gs, in->startX, in->startY, &x, &y);
  (void)Wasp_Path_moveTo(in->path, x, y);
  return 0;
}

int op_re(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[4];
  int err = popFloats(pdf, in, v, 4);
  if (err != 0) return err;
  in->gs->x = v[0];
  in->gs->y = v[1];
  // The corners run round the rectangle from the given one: "10 20 30 40 re" gives (10, 20), (40,
  // 20), (40, 60), (10, 60). All four go through the matrix, so a rotated or skewed rectangle
  // keeps its shape, and a negative width or height just reverses the direction.
  const float cx[4] = {v[0], v[0] + v[2], v[0] + v[2], v[0]};
  const float cy[4] = {v[1], v[1], v[1] + v[3], v[1] + v[3]};
  int32_t x, y;
  for (int i = 0; i < 4 && err == 0; i++) {
    devicePoint(in->gs, cx[i], cy[i], &x, &y);
    err = i == 0 ? Wasp_Path_moveTo(in->path, x, y) : Wasp_Path_lineTo(in->path, x, y);
  }
  if (err == 0) err = Wasp_Path_close(in->path);
  devicePoint(in->gs, v[0], v[1], &x, &y);
  if (err == 0) err = Wasp_Path_moveTo(in->path, x, y);
  return err;
}

// The painting operators all end here and differ in the stroke and fill flags and the winding
// rule. A closing variant calls op_h first, so that the closing edge is part of what is stroked.
int paint(PDFFile *pdf, PDFInterpreter *in, int stroke, int fill, int rule) {
  return PDFGenerate_path(pdf, in, stroke, fill, rule);
}
int op_S(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 1, 0, Edr_StyleV_NonZero); }
int op_s(PDFFile *p, PDFInterpreter *in, int32_t *s) {
  op_h(p, in, s);
  return op_S(p, in, s);
}
int op_f(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 0, 1, Edr_StyleV_NonZero); }
int op_fstar(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 0, 1, Edr_StyleV_EvenOdd); }
int op_B(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 1, 1, Edr_StyleV_NonZero); }
int op_Bstar(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 1, 1, Edr_StyleV_EvenOdd); }
int op_b(PDFFile *p, PDFInterpreter *in, int32_t *s) {
  op_h(p, in, s);
  return op_B(p, in, s);
}
int op_bstar(PDFFile *p, PDFInterpreter *in, int32_t *s) {
  op_h(p, in, s);
  return op_Bstar(p, in, s);
}
// Paints nothing but still goes through PDFGenerate_path, which thus sees the end of the path like
// any other painting operator; "W n" depends on this.
int op_n(PDFFile *p, PDFInterpreter *in, int32_t *) { return paint(p, in, 0, 0, Edr_StyleV_NonZero); }
// Notes the clipping rule and leaves the path alone: 2 stands for nonzero winding, 1 for even-odd
// (op_Wstar). The table moves to state 3, in which the path is normally ended by a painting
// operator.
int op_W(PDFFile *, PDFInterpreter *in, int32_t *) {
  in->clipMode = 2;
  return 0;
}
int op_Wstar(PDFFile *, PDFInterpreter *in, int32_t *) {
  in->clipMode = 1;
  return 0;
}

// ---- graphics state ----

int op_q(PDFFile *, PDFInterpreter *in, int32_t *) {
  // A q beyond the bound is counted instead of pushed, so that its Q can be matched. With the
  // stack full, "q q" raises ignoredQ to 2; the next two Q bring it back to 0 and the third pops a
  // real state.
  if (in->gsDepth >= PDFInterpret_MaxGStates) {
    in->ignoredQ++;
    return 0;
  }
  return pushGState(in);
}

int op_Q(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  // The uncounted levels are the innermost ones, so they have to be used up before a real state is
  // popped.
  if (in->ignoredQ > 0) {
    in->ignoredQ--;
    return 0;
  }
  // A nested stream may not pop its caller's states.
  if (in->gsDepth <= in->gsFloor && in->nesting > 0) return 0;
  return PDFInterpret_PopGState(pdf, in);
}

// The six operands are collected first and the matrix changes after all of them proved to be
// numbers, so a bad operand leaves it untouched.
int op_cm(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float m[6];
  int err = popFloats(pdf, in, m, 6);
  if (err == 0) PDFInterpret_ConcatMatrix(in, m);
  return err;
}

// PDFInterpret_popFloat writes its result on success alone, so a setting popped straight into the
// state keeps its old value when the operand is missing or not a number.
int op_w(PDFFile *pdf, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(pdf, in, &in->gs->lineWidth); }
int op_M(PDFFile *pdf, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(pdf, in, &in->gs->miterLimit); }
int op_i(PDFFile *pdf, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(pdf, in, &in->gs->flatness); }

// Caps and joins have the styles 0, 1 and 2. Any other value stores 0 and is reported with the
// caller's error code: "3 J" leaves a cap of 0 and returns PDF_Error_LineCap.
int setCapJoin(int32_t v, int32_t *slot, int error) {
  if (v < 0 || v > 2) {
    *slot = 0;
    return error;
  }
  *slot = v;
  return 0;
}

int op_J(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  int32_t v = 0;
  int err = PDFInterpret_popInt(pdf, in, &v);
  return err != 0 ? err : setCapJoin(v, &in->gs->lineCap, PDF_Error_LineCap);
}
int op_j(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  int32_t v = 0;
  int err = PDFInterpret_popInt(pdf, in, &v);
  return err != 0 ? err : setCapJoin(v, &in->gs->lineJoin, PDF_Error_LineJoin);
}

// The rendering intent has no effect on the state; its name is popped so that the operand is
// checked and does not count as left over.
int op_ri(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  PDFObject *o = nullptr;
  int32_t name = 0;
  int err = PDFInterpret_popName(pdf, in, &o, &name);
  if (err == 0) PDFObject_free(pdf, o);
  return err;
}

int op_gs(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  PDFObject *o = nullptr;
  int32_t name = 0;
  int err = PDFInterpret_popName(pdf, in, &o, &name);
  if (err != 0) return err;
  // The name is a number by now, so its object can go before the lookup.
  PDFObject_free(pdf, o);
  PDFObject *ext = nullptr;
  err = PDFResource_Lookup(pdf, PDFName_ExtGState, name, &ext);
  if (err != 0 || ext == nullptr) return err;
  // A resource that resolves to something other than a dictionary is passed over with 0, like one
  // that is not there at all.
  if ((err = PDFLookup_Indirections(pdf, &ext)) != 0 || PDFObject_dictBody(ext) == nullptr) return err;
  PDFObject *v = nullptr;
  // The Font entry is an array of the font and its size, in that order, the same pair that Tf
  // takes as operands.
  if (PDFLookup_Dictionary(pdf, PDFName_Font, ext, &v) == 0 && v != nullptr) {
    PDFObject *font = nullptr, *size = nullptr;
    float s = 0;
    if ((err = PDFLookup_Array(pdf, 0, v, &font)) != 0) return err;
    if ((err = PDFLookup_Array(pdf, 1, v, &size)) != 0) return err;
    if ((err = PDFInterpret_Number_float(pdf, size, &s)) != 0) return err;
    if ((err = doSetFont(pdf, in, s, font)) != 0) return err;
  }
  // The numeric entries, each with the field it sets. They are applied in this order: an absent
  // entry is skipped, while one that is not a number ends the operator with the earlier ones
  // already in force.
  struct {
    int32_t key;
    float *slot;
  } floats[] = {{PDFName_LW, &in->gs->lineWidth},
                {PDFName_ML, &in->gs->miterLimit},
                {PDFName_ca, &in->gs->fillAlpha},
                {PDFName_CA, &in->gs->strokeAlpha}};
  for (int i = 0; i < 4; i++) {
    v = nullptr;
    if (PDFLookup_Dictionary(pdf, floats[i].key, ext, &v) != 0 || v == nullptr) continue;
    if ((err = PDFInterpret_Number_float(pdf, v, floats[i].slot)) != 0) return err;
    if (i == 0) {
      int32_t cap = 0, join = 0;
      v = nullptr;
      if (PDFLookup_Dictionary(pdf, PDFName_LC, ext, &v) == 0 && v != nullptr) {
        if ((err = PDFInterpret_Number_int(pdf, v, &cap)) != 0) return err;
        if ((err = setCapJoin(cap, &in->gs->lineCap, PDF_Error_LineCap)) != 0) return err;
      }
      v = nullptr;
      if (PDFLookup_Dictionary(pdf, PDFName_LJ, ext, &v) == 0 && v != nullptr) {
        if ((err = PDFInterpret_Number_int(pdf, v, &join)) != 0) return err;
        if ((err = setCapJoin(join, &in->gs->lineJoin, PDF_Error_LineJoin)) != 0) return err;
      }
    }
  }
  return 0;
}

// ---- colour ----

// A colour operator that fails leaves the colour (its space too) as it was.
int setcolor(PDFFile *pdf, PDFInterpreter *in, PDFColorRecord *colour) {
  PDFColorRecord before = *colour;
  int err = PDFColor_setColor(pdf, colour, in->depth, in);
  // Operands are dropped on failure too, so processOperator finds an empty stack and returns this
  // function's error instead of PDF_Error_LeftOver.
  PDFInterpret_clearOpstack(pdf, in);
  if (err != 0) *colour = before;
  return err;
}

// An array operand may hold the lookup table or tint transform the colour
// keeps a pointer to: the interpreter then keeps the array until it ends
// (beyond the bound the space is refused with 5971).
int setSpace(PDFFile *pdf, PDFInterpreter *in, PDFColorRecord *colour) {
  if (in->depth < 1) return PDF_Error_TooFew;
  PDFObject *o = in->stack[--in->depth];
  PDFColorRecord before = *colour;
  int err = PDFColor_setColorSpace(pdf, colour, o);
  // The array is kept when the colour took the space and recorded an object; a name or an array
  // without such an object is freed below as usual.
  if (err == 0 && colour->object != nullptr && o != nullptr && o->kind == PDFObject_Array) {
    if (in->keptSpaceCount < PDFInterpret_MaxKeptSpaces) {
      in->keptSpaces[in->keptSpaceCount++] = o;
      // The interpreter owns the array from here on, so the free at the end of the function must
      // not see it.
      o = nullptr;
    } else {
      err = PDF_Error_Syntax;
    }
  }
  // On a refusal the old colour comes back before the array is freed, so the state is not left
  // pointing into it.
  if (err != 0) *colour = before;
  PDFObject_free(pdf, o);
  return err;
}

// In this group of operators capital letters set the stroking colour and small letters the filling
// one.
int op_CS(PDFFile *p, PDFInterpreter *in, int32_t *) { return setSpace(p, in, &in->gs->stroke); }
int op_cs(PDFFile *p, PDFInterpreter *in, int32_t *) { return setSpace(p, in, &in->gs->fill); }
int op_SC(PDFFile *p, PDFInterpreter *in, int32_t *) { return setcolor(p, in, &in->gs->stroke); }
int op_sc(PDFFile *p, PDFInterpreter *in, int32_t *) { return setcolor(p, in, &in->gs->fill); }

// The one-step operators choose a device space and set the colour in it: "0.5 g" selects
// DeviceGray and then reads one component. The copy is taken before the space changes, so when the
// components are refused the old space returns together with the old colour.
int deviceColour(PDFFile *pdf, PDFInterpreter *in, PDFColorRecord *colour, int32_t space) {
  PDFColorRecord before = *colour;
  int err = PDFColor_setColorSpaceName(pdf, colour, space);
  if (err == 0) err = PDFColor_setColor(pdf, colour, in->depth, in);
  PDFInterpret_clearOpstack(pdf, in);
  if (err != 0) *colour = before;
  return err;
}
int op_G(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->stroke, PDFName_DeviceGray); }
int op_g(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->fill, PDFName_DeviceGray); }
int op_RG(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->stroke, PDFName_DeviceRGB); }
int op_rg(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->fill, PDFName_DeviceRGB); }
int op_K(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->stroke, PDFName_DeviceCMYK); }
int op_k(PDFFile *p, PDFInterpreter *in, int32_t *) { return deviceColour(p, in, &in->gs->fill, PDFName_DeviceCMYK); }

// ---- text ----

const float Identity[6] = {1, 0, 0, 1, 0, 0};

// Both matrices start again at the identity, so positions from an earlier text object do not carry
// over. Font, size and spacing live in the graphics state and do.
int op_BT(PDFFile *, PDFInterpreter *in, int32_t *) {
  memcpy(in->tm, Identity, sizeof in->tm);
  memcpy(in->tlm, Identity, sizeof in->tlm);
  clearTextCaches(in);
  return 0;
}
int op_ET(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_pop(p, in, 0); }
int op_Tc(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(p, in, &in->gs->charSpacing); }
int op_Tw(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(p, in, &in->gs->wordSpacing); }
int op_TL(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_popFloat(p, in, &in->gs->leading); }
// The operand is a percentage: "80 Tz" stores 0.8. The flags are cleared before the pop; if that
// fails, the cost is one needless recalculation.
int op_Tz(PDFFile *p, PDFInterpreter *in, int32_t *) {
  in->tsmValid = in->advanceValid = 0;
  float v = 0;
  int err = PDFInterpret_popFloat(p, in, &v);
  if (err == 0) in->gs->hScale = v / 100.0f;
  return err;
}
int op_Ts(PDFFile *p, PDFInterpreter *in, int32_t *) {
  in->tsmValid = 0;
  return PDFInterpret_popFloat(p, in, &in->gs->rise);
}
int op_Tr(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_popInt(p, in, &in->gs->renderMode); }

int op_Tf(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  // In "/F1 12 Tf" the size lies on top, so it is popped before the name.
  float size = 0;
  int err = PDFInterpret_popFloat(pdf, in, &size);
  if (err != 0) return err;
  in->sizeFactorValid = 0;
  PDFObject *o = nullptr;
  int32_t name = 0;
  if ((err = PDFInterpret_popName(pdf, in, &o, &name)) != 0) return err;
  PDFObject_free(pdf, o);
  PDFObject *font = nullptr;
  err = PDFResource_Lookup(pdf, PDFName_Font, name, &font);
  // A name that the resources do not know comes back as null without an error; it is made an error
  // here, so the failure branch handles both cases.
  if (err == 0 && font == nullptr) err = PDF_Error_Syntax;
  if (err != 0) {
    // Text that follows has no font: it draws nothing.
    in->gs->fontSize = size;
    releaseFont(pdf, in, in->gs);
    return err;
  }
  return doSetFont(pdf, in, size, font);
}

// Moves the line matrix by an offset in its own units, then restarts the text matrix from it,
// which drops the advance of the text shown since the line began. With a line matrix that scales
// by 2, "10 -5 Td" moves the line by (20, -10).
void text_move_line(PDFInterpreter *in, float tx, float ty) {
  in->tlm[4] += tx * in->tlm[0] + ty * in->tlm[2];
  in->tlm[5] += tx * in->tlm[1] + ty * in->tlm[3];
  memcpy(in->tm, in->tlm, sizeof in->tm);
  in->tsmValid = in->advanceValid = 0;
}

int op_Td(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[2];
  int err = popFloats(pdf, in, v, 2);
  if (err == 0) text_move_line(in, v[0], v[1]);
  return err;
}
int op_TD(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  float v[2];
  int err = popFloats(pdf, in, v, 2);
  if (err != 0) return err;
  // TD also sets the leading, with the sign turned: "0 -14 TD" stores 14, and each later T* then
  // moves by (0, -14), the same step again.
  in->gs->leading = -v[1];
  text_move_line(in, v[0], v[1]);
  return 0;
}
// Tm replaces the matrices where Td and T* add to them: the operands become the new line matrix,
// and the text matrix starts equal to it.
int op_Tm(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  int err = popFloats(pdf, in, in->tlm, 6);
  memcpy(in->tm, in->tlm, sizeof in->tm);
  in->tsmValid = in->advanceValid = 0;
  return err;
}
int op_Tstar(PDFFile *, PDFInterpreter *in, int32_t *) {
  text_move_line(in, 0, -in->gs->leading);
  return 0;
}

// Shows the string on top of the stack. The operand is off the stack but alive while the text is
// generated and is freed here afterwards, whether that worked or not.
int showTop(PDFFile *pdf, PDFInterpreter *in) {
  if (in->depth < 1) return PDF_Error_TooFew;
  PDFObject *o = in->stack[--in->depth];
  PDFStringBody *body = nullptr;
  int err = PDFInterpret_String(pdf, o, &body);
  if (err == 0) err = PDFGenerate_textstring(pdf, in, o, 0);
  PDFObject_free(pdf, o);
  return err;
}

int op_Tj(PDFFile *p, PDFInterpreter *in, int32_t *) { return showTop(p, in); }
int op_quote(PDFFile *p, PDFInterpreter *in, int32_t *s) {
  op_Tstar(p, in, s);
  return showTop(p, in);
}
int op_doublequote(PDFFile *pdf, PDFInterpreter *in, int32_t *s) {
  // The operands are word spacing, character spacing and string, with the string on top. Swapping
  // the first with the last puts the word spacing on top, the character spacing next and the
  // string at the bottom, where op_quote finds it. With fewer than three operands nothing is
  // swapped and a pop below reports the error.
  if (in->depth >= 3) {
    PDFObject *t = in->stack[in->depth - 1];
    in->stack[in->depth - 1] = in->stack[in->depth - 3];
    in->stack[in->depth - 3] = t;
  }
  int err = PDFInterpret_popFloat(pdf, in, &in->gs->wordSpacing);
  if (err == 0) err = PDFInterpret_popFloat(pdf, in, &in->gs->charSpacing);
  return err != 0 ? err : op_quote(pdf, in, s);
}

int isNumber(const PDFObject *o) {
  return o != nullptr && (o->kind == PDFObject_Number_int || o->kind == PDFObject_Number_float);
}

// The numbers are positions in the operators table below and have to change along with it.
int isTextStateOp(intptr_t op) {
  // Tw Tc Tr Ts Tf Tz TL
  return op == 85 || op == 11 || op == 1 || op == 5 || op == 32 || op == 66 || op == 91;
}

int op_TJ(PDFFile *pdf, PDFInterpreter *in, int32_t *state) {
  if (in->depth < 1) return PDF_Error_TooFew;
  // The array leaves the stack before its elements are walked, because an operator inside it runs
  // on the same stack and processOperator empties that stack.
  PDFObject *array = in->stack[--in->depth];
  // Resolving a reference may turn a to another object; array keeps the operand itself, which is
  // the one to free.
  PDFObject *a = array;
  int err = PDFLookup_Indirections(pdf, &a);
  PDFArrayBody *body = err == 0 && a != nullptr && a->kind == PDFObject_Array ? (PDFArrayBody *)a->value.p : nullptr;
  if (err == 0 && body == nullptr) err = PDF_Error_NotArray;
  size_t n = body != nullptr ? body->count : 0;
  PDFObject *e = body != nullptr ? PDFArray_elements(body) : nullptr;
  for (size_t i = 0; err == 0 && i < n; i++) {
    PDFObject *el = &e[i];
    PDFObject *next = i + 1 < n ? &e[i + 1] : nullptr;
    if (isNumber(el)) {
      // A number directly before an operator inside the array is that operator's operand, not a
      // shift: in "[(A) 3 Tc (B)]" the 3 becomes the character spacing for B. Before an operator
      // that does not set text state, the number and the operator are both skipped.
      if (next != nullptr && next->kind == PDFObject_Operator) {
        if (isTextStateOp(next->value.i)) {
          // The stack frees what is popped from it, while the element belongs to the array; a copy
          // is pushed so that the number is not freed twice.
          PDFObject *copy = PDFObject_newShell(pdf);
          if (copy == nullptr) {
            err = Error_OutOfMemory;
            break;
          }
          *copy = *el;
          // The copy must not carry over the element's entry pointer, which goes with the
          // original.
          copy->entry = nullptr;
          if ((err = PDFInterpret_push(pdf, in, copy)) != 0) break;
          // A local state of 4, inside a text object, lets the table accept the operator and keeps
          // any change of state away from the caller.
          int32_t s = 4;
          err = PDFInterpret_processOperator(pdf, in, (int32_t)next->value.i, &s);
        }
        i++;
        continue;
      }
      float f = 0;
      if ((err = PDFInterpret_Number_float(pdf, el, &f)) != 0) break;
      // Shifts are thousandths of the font size, and a positive one moves back against the writing
      // direction. With size 12 and a horizontal scale of 1, -250 gives 0.25 * 12 = 3 units
      // forward, which the next two lines carry along the text matrix's first row.
      float o = (f / -1000.0f) * in->gs->fontSize * in->gs->hScale;
      in->tm[4] += o * in->tm[0];
      in->tm[5] += o * in->tm[1];
      in->tsmValid = 0;
    } else if (el->kind == PDFObject_String) {
      // A number after the string goes to the text generator along with it. "[(A) -250 (B)]" makes
      // two calls, A with -250 and B with 0, and the number is stepped over so that it does not
      // shift the text matrix as well.
      float adjustment = 0;
      if (isNumber(next)) {
        (void)PDFInterpret_Number_float(pdf, next, &adjustment);
        if (!(i + 2 < n && e[i + 2].kind == PDFObject_Operator)) i++;
      }
      err = PDFGenerate_textstring(pdf, in, el, adjustment);
    } else {
      err = PDF_Error_BadTJ;
    }
  }
  PDFObject_free(pdf, array);
  (void)state;
  return err;
}

// ---- XObjects and images ----

int op_Do(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  PDFObject *o = nullptr;
  int32_t name = 0;
  int err = PDFInterpret_popName(pdf, in, &o, &name);
  if (err != 0) return err;
  PDFObject_free(pdf, o);
  return PDFXObject(pdf, in, name);
}

// Nothing to do but change state: the table moves to 5, where ID is accepted and the keys and
// values in between simply collect on the operand stack.
int op_BI(PDFFile *, PDFInterpreter *, int32_t *) { return 0; }

int op_ID(PDFFile *pdf, PDFInterpreter *in, int32_t *) {
  // The stack must hold pairs of key and value; an odd count cannot be paired, and no image data
  // is read in that case.
  if (in->depth % 2 != 0) {
    PDFInterpret_clearOpstack(pdf, in);
    return PDF_Error_TooFew;
  }
  PDFObject *dict = nullptr;
  int err = PDFObject_DictionaryCreate(&dict);
  for (int32_t i = 0; err == 0 && i < in->depth; i += 2) {
    PDFObject *key = in->stack[i], *value = in->stack[i + 1];
    int keyIsName = key != nullptr && key->kind == PDFObject_Name;
    if (!keyIsName) {
      err = PDF_Error_Syntax;
      break;
    }
    // The insert takes both objects, also when it fails.
    in->stack[i] = in->stack[i + 1] = nullptr;
    err = PDFObject_DictionaryInsert(pdf, dict, key, value);
  }
  // After an early stop this frees the pairs not yet inserted; the slots emptied above are null
  // and are passed over.
  PDFInterpret_clearOpstack(pdf, in);
  Image_Handle *image = nullptr;
  int32_t w = 0, h = 0;
  // An image mask paints with the current fill colour, so the colour is both an input to making
  // the image and part of its cache key.
  int32_t colour = (int32_t)PDFColor_getWaspColor(pdf, &in->gs->fill);
  // Where the data starts in which content stream: the image's cache key.
  int32_t offset = 0, number = 0, generation = 0;
  // The position is taken before any data is read. With images switched off or no known position
  // the cache is left aside and the image is made directly.
  int cached = err == 0 && pdf->imagesEnabled && in->scanner != nullptr &&
               PDFScanner_container(in->scanner, &offset, &number, &generation) == 0;
  if (cached) {
    // The lookup uses this variable as the key going in and, on a hit, replaces it with the offset
    // behind the data; offset keeps the start, and the difference is the number of characters to
    // step over.
    int32_t end = offset;
    err = PDFImage_checkCacheColour(pdf, &end, number, generation, colour, &image, &w, &h);
    // Met here before: its data is stepped over, not read again.
    for (int32_t n = end - offset; err == 0 && image != nullptr && n > 0; n--)
      if (PDFScanner_readChar(in->scanner) == -1) err = PDF_Error_Syntax;
  }
  // The data is read through its terminator whether or not it is drawn.
  if (err == 0 && image == nullptr) {
    if (cached) err = PDFImage_create(pdf, dict, in->scanner, colour, &image, &w, &h, offset, number, generation);
    else err = PDFStream_image(pdf, dict, in->scanner, colour, &image, &w, &h);
  }
  if (dict != nullptr) PDFObject_free(pdf, dict);
  // An error can come with an image: one partly made, or a cached one whose data could not be
  // stepped over. Its reference is dropped here.
  if (err != 0) {
    if (image != nullptr) Image_destroy(image);
    return err;
  }
  if (image == nullptr) return 0;
  // With images off the data still had to be read to find where it ends; the result is thrown
  // away.
  if (!pdf->imagesEnabled) {
    Image_destroy(image);
    return 0;
  }
  return PDFGenerate_image(pdf, in, image, w, h);
}

// The ignore functions stand for operators that are accepted without effect. They still check the
// operand count, so "[3] 0 d" with its two operands passes ignore2.
int ignore0(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_pop(p, in, 0); }
int ignore1(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_pop(p, in, 1); }
int ignore2(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_pop(p, in, 2); }
int ignore6(PDFFile *p, PDFInterpreter *in, int32_t *) { return PDFInterpret_pop(p, in, 6); }
// Fills the entries of words that content streams do not run. Their state mask is 0, so
// processOperator turns them away before the handler would be called.
int nothing(PDFFile *, PDFInterpreter *, int32_t *) { return 0; }

// The bit for state n is 1 << n: 1 outside any object, 2 building a path, 3 after W or W*, 4 in a
// text object, 5 between BI and ID. SAll is 2 + 4 + 8 + 16 + 32 = 0x3E.
enum { S1 = 2, S2 = 4, S3 = 8, S4 = 16, S5 = 32, SAll = 0x3E };

// states is the set of states in which the operator is accepted; next is the state it leads to,
// with 0 for no change. For example re is accepted in 1, 2 and 3 and leads to 2, and a following f
// leads back to 1.
struct OperatorEntry {
  Handler handler;
  uint8_t states;
  uint8_t next;
};

// Indexed by the operator number the scanner gives, so the order is fixed by the scanner and an
// entry cannot be moved or left out.
const OperatorEntry operators[PDFScanner_OperatorCount] = {
    {op_S, S2 | S3, 1},           // 0 S
    {op_Tr, S1 | S4, 0},          // 1 Tr
    {op_J, S1 | S4, 0},           // 2 J
    {op_TJ, S4, 0},               // 3 TJ
    {op_s, S2 | S3, 1},           // 4 s
    {op_Ts, S1 | S4, 0},          // 5 Ts
    {op_v, S2 | S3, 0},           // 6 v
    {op_CS, S1 | S2 | S4, 0},     // 7 CS
    {op_SC, S1 | S2 | S4, 0},     // 8 SC
    {op_SC, S1 | S2 | S4, 0},     // 9 SCN
    {op_c, S2 | S3, 0},           // 10 c
    {op_Tc, S1 | S4, 0},          // 11 Tc
    {op_K, S1 | S2 | S4, 0},      // 12 K
    {op_cs, S1 | S2 | S4, 0},     // 13 cs
    {op_sc, S1 | S2 | S4, 0},     // 14 sc
    {op_sc, S1 | S4, 0},          // 15 scn
    {nothing, 0, 0},              // 16 cvi
    {nothing, 0, 0},              // 17 cvr
    {ignore2, S1 | S4, 0},        // 18 d
    {op_Td, S4, 0},               // 19 Td
    {op_g, S1 | S2 | S4, 0},      // 20 g
    {op_rg, S1 | S2 | S4, 0},     // 21 rg
    {op_n, S1 | S2 | S3, 1},      // 22 n
    {ignore6, S1, 0},             // 23 d1
    {nothing, 0, 0},              // 24 add
    {op_gs, S1 | S4, 0},          // 25 gs
    {op_f, S2 | S3, 1},           // 26 F
    {nothing, 0, 0},              // 27 or
    {nothing, 0, 0},              // 28 and
    {nothing, 0, 0},              // 29 roll
    {nothing, 0, 0},              // 30 round
    {op_f, S2 | S3, 1},           // 31 f
    {op_Tf, S1 | S4, 0},          // 32 Tf
    {ignore2, S1, 0},             // 33 d0
    {op_i, S1 | S4, 0},           // 34 i
    {op_ri, S1 | S4, 0},          // 35 ri
    {nothing, 0, 0},              // 36 cos
    {nothing, 0, 0},              // 37 copy
    {nullptr, 0, 0},              // 38 false
    {op_G, S1 | S2 | S4, 0},      // 39 G
    {op_re, S1 | S2 | S3, 2},     // 40 re
    {nothing, 0, 0},              // 41 sin
    {op_B, S2 | S3, 1},           // 42 B
    {op_BT, S1, 4},               // 43 BT
    {op_doublequote, S4, 0},      // 44 "
    {op_TD, S4, 0},               // 45 TD
    {nothing, 0, 0},              // 46 not
    {op_RG, S1 | S2 | S4, 0},     // 47 RG
    {op_h, S2 | S3, 0},           // 48 h
    {nothing, 0, 0},              // 49 ceiling
    {nothing, 0, 0},              // 50 div
    {nothing, 0, 0},              // 51 idiv
    {op_W, S1 | S2, 3},           // 52 W
    {ignore1, S1, 0},             // 53 sh
    {nothing, 0, 0},              // 54 sub
    {nothing, 0, 0},              // 55 ge
    {nothing, 0, 0},              // 56 index
    {op_M, S1 | S4, 0},           // 57 M
    {nothing, 0, 0},              // 58 ne
    {nothing, 0, 0},              // 59 neg
    {nullptr, 0, 0},              // 60 true
    {op_j, S1 | S4, 0},           // 61 j
    {op_Tj, S4, 0},               // 62 Tj
    {nothing, 0, 0},              // 63 truncate
    {nothing, 0, 0},              // 64 atan
    {nothing, 0, 0},              // 65 ifelse
    {op_Tz, S1 | S4, 0},          // 66 Tz
    {nothing, 0, 0},              // 67 dup
    {op_quote, S4, 0},            // 68 '
    {op_Do, S1, 0},               // 69 Do
    {nothing, 0, 0},              // 70 pop
    {nullptr, 0, 0},              // 71 null
    {op_b, S2 | S3, 1},           // 72 b
    {op_ET, S4, 1},               // 73 ET
    {nothing, 0, 0},              // 74 gt
    {op_m, S1 | S2 | S3, 2},      // 75 m
    {op_Tm, S4, 0},               // 76 Tm
    {nothing, 0, 0},              // 77 abs
    {op_l, S2 | S3, 0},           // 78 l
    {ignore0, SAll, 0},           // 79 BX
    {nothing, 0, 0},              // 80 xor
    {op_Q, S1 | S2 | S3, 0},      // 81 Q
    {op_cm, S1 | S4, 0},          // 82 cm
    {ignore2, S1 | S4, 0},        // 83 BDC
    {op_w, S1 | S2 | S4, 0},      // 84 w
    {op_Tw, S1 | S4, 0},          // 85 Tw
    {op_q, S1 | S2, 0},           // 86 q
    {op_Tstar, S4, 0},            // 87 T*
    {nothing, 0, 0},              // 88 exp
    {nothing, 0, 0},              // 89 exch
    {op_k, S1 | S2 | S4, 0},      // 90 k
    {op_TL, S1 | S4, 0},          // 91 TL
    {ignore1, S1 | S4, 0},        // 92 BMC
    {nothing, 0, 0},              // 93 sqrt
    {op_y, S2 | S3, 0},           // 94 y
    {nothing, 0, 0},              // 95 ln
    {nothing, 0, 0},              // 96 mod
    {op_BI, S1, 5},               // 97 BI
    {nothing, 0, 0},              // 98 log
    {op_ID, S5, 1},               // 99 ID
    {nothing, 0, 0},              // 100 bitshift
    {nothing, 0, 0},              // 101 floor
    {ignore0, SAll, 0},           // 102 EX
    {nothing, 0, 0},              // 103 le
    {op_fstar, S2 | S3, 1},       // 104 f*
    {nothing, 0, 0},              // 105 mul
    {nothing, 0, 0},              // 106 eq
    {ignore0, S1 | S4, 0},        // 107 EMC
    {op_Bstar, S2 | S3, 1},       // 108 B*
    {nothing, 0, 0},              // 109 lt
    {ignore2, S1 | S4, 0},        // 110 DP
    {op_Wstar, S1 | S2, 3},       // 111 W*
    {ignore1, S1 | S4, 0},        // 112 MP
    {op_bstar, S2 | S3, 1},       // 113 b*
};

} // namespace

// ---- operands ----

void PDFInterpret_clearOpstack(PDFFile *pdf, PDFInterpreter *in) {
  while (in->depth > 0) {
    PDFObject *o = in->stack[--in->depth];
    // Slots may be null: op_ID empties those whose objects it has passed on.
    if (o != nullptr) PDFObject_free(pdf, o);
  }
}

// Empties the stack whatever it holds and then judges the count it had: for n = 2, three operands
// give PDF_Error_LeftOver and one gives PDF_Error_TooFew.
int PDFInterpret_pop(PDFFile *pdf, PDFInterpreter *in, int32_t n) {
  int32_t d = in->depth;
  PDFInterpret_clearOpstack(pdf, in);
  return d > n ? PDF_Error_LeftOver : d < n ? PDF_Error_TooFew : 0;
}

// Accepts both kinds of number and converts integers. The operand is used up even when it has the
// wrong kind, and value is then left unwritten.
int PDFInterpret_popFloat(PDFFile *pdf, PDFInterpreter *in, float *value) {
  if (in->depth < 1) return PDF_Error_TooFew;
  PDFObject *o = in->stack[--in->depth];
  int err = 0;
  if (o == nullptr) return PDF_Error_FloatMissing;
  if (o->kind == PDFObject_Number_int) *value = (float)o->value.i;
  else if (o->kind == PDFObject_Number_float) *value = o->value.f;
  else err = PDF_Error_NotFloat;
  PDFObject_free(pdf, o);
  return err;
}

int PDFInterpret_popInt(PDFFile *pdf, PDFInterpreter *in, int32_t *value) {
  if (in->depth < 1) return PDF_Error_TooFew;
  PDFObject *o = in->stack[--in->depth];
  int err = PDFInterpret_Number_int(pdf, o, value);
  PDFObject_free(pdf, o);
  return err;
}

// On success the caller owns the popped object and has to free it; on failure it has been freed
// here and object stays null.
int PDFInterpret_popName(PDFFile *pdf, PDFInterpreter *in, PDFObject **object, int32_t *name) {
  *object = nullptr;
  if (in->depth < 1) return PDF_Error_TooFew;
  PDFObject *o = in->stack[--in->depth];
  int err = PDFInterpret_Name(pdf, o, name);
  if (err != 0) {
    PDFObject_free(pdf, o);
    return err;
  }
  *object = o;
  return 0;
}

// Takes the object over in either case: with the stack full it is freed here, so the caller must
// not touch it again after an error.
int PDFInterpret_push(PDFFile *pdf, PDFInterpreter *in, PDFObject *object) {
  if (in->depth >= PDFInterpret_StackSize) {
    PDFObject_free(pdf, object);
    return PDF_Error_StackFull;
  }
  in->stack[in->depth++] = object;
  return 0;
}

int PDFInterpret_operands(PDFFile *pdf, PDFInterpreter *in, const PDFObject **operands, int32_t *count) {
  // The colour code reads the operands in order from a flat array of
  // shallow copies. A reference is bound in the operand first: resolving
  // an unbound copy would free the pair the operand still owns.
  for (int32_t i = 0; i < in->depth; i++) {
    PDFLookup_bindReference(pdf, in->stack[i]);
    // The copies own nothing and share what the operands point to. They must not be freed, and
    // they hold until the stack is cleared or the next call overwrites them.
    in->flat[i] = *in->stack[i];
  }
  *operands = in->flat;
  *count = in->depth;
  return 0;
}

PDFFontRef **PDFInterpret_fontRefSlot(PDFInterpreter *in) { return in != nullptr && in->gs != nullptr ? &in->gs->font : nullptr; }

int32_t PDFInterpret_getCtmType(const PDFGState *gs) { return gs->ctmKind; }

// Applies the matrix by the bits of ctmKind and not by its numbers, so code that changes ctm has
// to set ctmKind again through kindOf, or terms are lost.
void PDFInterpret_transformCoord(const PDFGState *gs, float *p) {
  const float *m = gs->ctm;
  int32_t k = gs->ctmKind;
  float x = p[0], y = p[1];
  float rx = (k & 2) ? m[4] : 0, ry = (k & 2) ? m[5] : 0;
  // At most one of 32 and 16 is set; with 16 the coordinate is added unscaled. On a page turned by
  // 90 degrees both are clear, and x comes from y alone through m[2] below.
  if (k & 32) {
    rx += m[0] * x;
    ry += m[3] * y;
  } else if (k & 16) {
    rx += x;
    ry += y;
  }
  if (k & 8) {
    rx += m[2] * y;
    ry += m[1] * x;
  }
  p[0] = rx;
  p[1] = ry;
}

int32_t PDFInterpret_ConcatMatrix(PDFInterpreter *in, const float *m) {
  float *c = in->gs->ctm;
  // The new matrix is m times the current one, so m acts on a point first. It is worked out in
  // full before it is copied back, since each element still reads the old values. With the page
  // scale K = 65536 / 72, a translation by 72 adds 72 * K = 65536 to the offset.
  float r[6] = {m[0] * c[0] + m[1] * c[2], m[0] * c[1] + m[1] * c[3], m[2] * c[0] + m[3] * c[2],
                m[2] * c[1] + m[3] * c[3], m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
  memcpy(c, r, sizeof r);
  in->gs->ctmKind = kindOf(c);
  in->tsmValid = 0;
  return in->gs->ctmKind;
}

// Runs one operator: checks it against the state, calls its handler, moves to the next state and
// leaves the operand stack empty. An operator number outside the table is refused before any of
// this, with the operands still in place.
int PDFInterpret_processOperator(PDFFile *pdf, PDFInterpreter *in, int32_t op, int32_t *state) {
  if (op < 0 || op >= PDFScanner_OperatorCount) return PDF_Error_UnknownOperator;
  const OperatorEntry *e = &operators[op];
  // An operator in the wrong place is skipped without an error, and reading resumes in state 1.
  // For cm while a path is built, the mask is 2 + 16 = 18 and the state's bit 1 << 2 = 4, so it is
  // dropped with its operands.
  if (e->handler == nullptr || !(e->states & (1 << *state))) {
    PDFInterpret_clearOpstack(pdf, in);
    *state = 1;
    return 0;
  }
  int err = e->handler(pdf, in, state);
  // The state advances even when the handler failed, so an ET with stray operands still ends the
  // text object.
  if (e->next != 0) *state = e->next;
  if (in->depth == 0) return err;
  // One code can be returned, and operands left over take its place; the handler's own error is
  // recorded first so that it is not lost.
  if (err != 0) PDFFile_ignoreError(pdf, err);
  PDFInterpret_clearOpstack(pdf, in);
  return PDF_Error_LeftOver;
}

int PDFInterpret_PopGState(PDFFile *pdf, PDFInterpreter *in) {
  PDFGState *gs = in->gs;
  if (gs == nullptr || gs->saved == nullptr) return PDF_Error_NoSavedState;
  // A font differing from the saved state's was set in this state and its reference ends with it;
  // the same font belongs to the state below. This and the removal of the clips come before in->gs
  // moves on, because both work on the current state.
  if (gs->font != gs->saved->font) {
    if (in->shadow.font == gs->font) in->shadow.font = nullptr;
    PDFFont_unsetFontRef(pdf, in);
  }
  // An error here does not stop the pop: the state is unlinked and freed regardless, and the error
  // is returned afterwards.
  int err = PDFGenerate_unClip(pdf, in);
  in->gs = gs->saved;
  in->gsDepth--;
  Pal_Mem_free(gs);
  return err;
}

// Registers a content stream about to run inside another. One that is already running is refused,
// so content that draws itself, directly or through others, ends in an error instead of endless
// recursion. Content given as null is not compared. A call that returns 0 needs a matching
// PDFInterpret_leave.
int PDFInterpret_enter(PDFInterpreter *in, const void *content) {
  if (in->nesting >= PDFInterpret_MaxNesting) return PDF_Error_Syntax;
  for (int32_t i = 0; i < in->nesting && i < PDFInterpret_MaxRunning; i++)
    if (content != nullptr && in->running[i] == content) return PDF_Error_Syntax;
  in->running[in->nesting++] = content;
  return 0;
}

void PDFInterpret_leave(PDFInterpreter *in) {
  if (in->nesting > 0) in->nesting--;
}

int PDFInterpret_init(PDFFile *pdf, Edr_Object *target, PDFInterpreter **out) {
  *out = nullptr;
  // Zeroed memory supplies the empty operand stack, the state depth of 0 and the stale text flags;
  // the settings that must not start at zero are filled in below.
  PDFInterpreter *in = (PDFInterpreter *)Pal_Mem_calloc(1, sizeof(PDFInterpreter));
  if (in == nullptr) return Error_OutOfMemory;
  in->target = target;
  PDFGState *gs = (PDFGState *)Pal_Mem_calloc(1, sizeof(PDFGState));
  if (gs == nullptr) {
    Pal_Mem_free(in);
    return Error_OutOfMemory;
  }
  gs->fillAlpha = gs->strokeAlpha = gs->lineWidth = gs->flatness = gs->hScale = 1.0f;
  gs->miterLimit = 10.0f;
  in->gs = gs;
  int err = Wasp_Path_create(&in->path, 0x10000);
  if (err != 0) {
    Pal_Mem_free(gs);
    Pal_Mem_free(in);
    return err;
  }
  in->shadow = *gs;
  CompactPath_initialise(&in->pathBuilder);
  in->lastFontSize = 1.0f;
  in->lastOpacity = 0x10000;
  in->lastWeight = 400;
  in->lastVariant = Edr_StyleV_Normal;
  in->lastStyle = Edr_StyleV_Normal;
  in->lastDirection = 0xFFFF;
  in->lastDecoration = Edr_StyleV_None;
  // Without a page the box stays zero and the rotation 0, which leaves a matrix that only scales.
  const PDFPageRecord *page = pdf != nullptr ? (const PDFPageRecord *)pdf->pageRecord : nullptr;
  float box[4] = {0, 0, 0, 0};
  int32_t rotate = 0;
  if (page != nullptr) {
    memcpy(box, page->cropBox, sizeof box);
    rotate = page->rotate;
  }
  // Points to units of 1/65536 inch: a width of 612 points becomes 8.5 * 65536 = 557056.
  const float K = 65536.0f / 72.0f;
  float *m = gs->ctm;
  float x0 = K * box[0], y0 = K * box[1], x1 = K * box[2], y1 = K * box[3];
  // Every branch sends the corner that is top left after turning to (0, 0), with the page reaching
  // to positive x and negative y. For an unturned box 0 0 612 792, (0, 792) becomes (0, 0) and
  // (612, 0) becomes (557056, -720896). A rotation that matches no case is treated as none.
  if (rotate == 90 || rotate == -270) {
    const float r[6] = {0, -K, K, 0, -y0, x0};
    memcpy(m, r, sizeof r);
  } else if (rotate == 180 || rotate == -180) {
    const float r[6] = {-K, 0, 0, -K, x1, y0};
    memcpy(m, r, sizeof r);
  } else if (rotate == 270 || rotate == -90) {
    const float r[6] = {0, K, -K, 0, y1, -x1};
    memcpy(m, r, sizeof r);
  } else {
    const float r[6] = {K, 0, 0, K, -x0, -y1};
    memcpy(m, r, sizeof r);
  }
  for (int i = 4; i < 6; i++)
    if (m[i] == 0) m[i] = 0; // a zero box coordinate gives 0, never -0
  gs->ctmKind = kindOf(m);
  // Copied a second time because the matrix and its kind were not known at the first copy.
  in->shadow = *gs;
  if ((err = PDFGenerate_TextInit(pdf, in)) != 0) {
    CompactPath_finalise(&in->pathBuilder);
    Wasp_Path_destroy(in->path);
    Pal_Mem_free(gs);
    Pal_Mem_free(in);
    return err;
  }
  *out = in;
  return 0;
}

int PDFInterpret_fin(PDFFile *pdf, PDFInterpreter *in) {
  if (in == nullptr) return 0;
  (void)PDFGenerate_TextFin(pdf, in);
  // What is still pending is written out while the path and the states exist; a failure is
  // recorded and the teardown goes on.
  int err = PDFGenerate_PathFlush(pdf, in);
  if (err != 0) PDFFile_ignoreError(pdf, err);
  CompactPath_finalise(&in->pathBuilder);
  Wasp_Path_destroy(in->path);
  Pal_Mem_free(in->lastFamily);
  // Goes from the top state down, releasing a font at the lowest state that holds it, so a shared
  // one is given back once. The states go before the kept colour space arrays, since their colours
  // may point into those.
  while (in->gs != nullptr) {
    PDFGState *gs = in->gs;
    if (gs->saved == nullptr || gs->font != gs->saved->font) PDFFont_unsetFontRef(pdf, in);
    in->gs = gs->saved;
    Pal_Mem_free(gs);
  }
  PDFInterpret_clearOpstack(pdf, in);
  while (in->keptSpaceCount > 0) PDFObject_free(pdf, in->keptSpaces[--in->keptSpaceCount]);
  Pal_Mem_free(in);
  return 0;
}

// Runs one content stream from its scanner to its end, possibly from within another. The scanner,
// the floor and the count of ignored q are set for this stream and put back on every way out, and
// the first error met is the one returned.
int PDFInterpret_stream(PDFScanner *scanner, PDFFile *pdf, PDFInterpreter *in, const float *matrix,
                        const float *clipBox, PDFObject *resources) {
  PDFScanner *savedScanner = in->scanner;
  in->scanner = scanner;
  int32_t savedFloor = in->gsFloor;
  int32_t savedIgnored = in->ignoredQ;
  // The count starts afresh so that a Q in this stream is not matched with a q its caller had
  // ignored.
  in->ignoredQ = 0;
  int32_t entryDepth = in->gsDepth;
  int result = 0;
  int pushedState = 0, pushedResources = 0;
  // A matrix or a clip gets a state of its own, so that undoing both at the end is a plain pop.
  if (matrix != nullptr || clipBox != nullptr) {
    if ((result = pushGState(in)) != 0) goto done;
    pushedState = 1;
    // The matrix comes before the clip because the box is given in the space the matrix sets up.
    if (matrix != nullptr) PDFInterpret_ConcatMatrix(in, matrix);
    if (clipBox != nullptr) {
      int32_t savedMode = in->clipMode;
      in->clipMode = 1;
      Wasp_Path *clip = nullptr;
      result = Wasp_Path_create(&clip, 0x10000);
      if (result == 0) {
        int32_t ax, ay, bx, by;
        devicePoint(in->gs, clipBox[0], clipBox[1], &ax, &ay);
        devicePoint(in->gs, clipBox[2], clipBox[3], &bx, &by);
        // The matrix may mirror or turn the axes, so the transformed corners are sorted again into
        // smallest and largest.
        BoundingBox b = {ax < bx ? ax : bx, ay < by ? ay : by, ax < bx ? bx : ax, ay < by ? by : ay};
        result = Wasp_Path_box(clip, &b);
        if (result == 0) result = Wasp_Path_moveTo(clip, ax, ay);
        int err = PDFGenerate_clip(pdf, in, clip);
        if (result == 0) result = err;
      }
      in->clipMode = savedMode;
      if (result != 0) goto popState;
    }
  }
  // The floor lies above the state pushed for the matrix and clip, which keeps a surplus Q in
  // nested content from removing it. Entering at depth 3 with a matrix gives a floor of 4.
  in->gsFloor = in->gsDepth;
  if (resources != nullptr) {
    // If the push fails the stream still runs, with the resources already in force, and the error
    // is returned at the end.
    int err = PDFResource_Push(pdf, resources);
    if (err == 0) pushedResources = 1;
    else result = err;
  }
  {
    // The state belongs to this call: nested content begins in state 1 and does not disturb the
    // state of the stream that started it.
    int32_t state = 1;
    uint32_t count = 0;
    Kelda_Context *ctx = pdf != nullptr && pdf->document != nullptr ? Edr_getKeldaContext(pdf->document) : nullptr;
    for (;;) {
      PDFObject *o = nullptr;
      int err = PDFObject_Read(pdf, scanner, &o);
      if (err != 0) {
        if (o != nullptr) PDFObject_free(pdf, o);
        if (result == 0) result = err;
        break;
      }
      // No object and no error is the end of the stream.
      if (o == nullptr) break;
      if (o->kind == PDFObject_Operator) {
        int32_t op = (int32_t)o->value.i;
        PDFObject_free(pdf, o);
        err = PDFInterpret_processOperator(pdf, in, op, &state);
        // Other threads get a turn at the first operator and at every 32nd after it; operands are
        // not counted. A shutdown request ends the stream like an error, but does not replace one
        // the operator returned.
        if (count % 32 == 0 && ctx != nullptr) {
          Pal_Thread_allowYield(ctx);
          if (err == 0) err = Pal_Thread_testShutdown(ctx);
        }
        count++;
        if (err != 0) {
          if (result == 0) result = err;
          break;
        }
      } else if ((err = PDFInterpret_push(pdf, in, o)) != 0) {
        if (result == 0) result = err;
        break;
      }
    }
  }
  if (pushedResources) PDFResource_Pop(pdf);
  else if (result == Error_OutOfMemory && resources != nullptr) Error_setIgnoreErrOom();
  {
    // The stream's own unbalanced q are closed here, so its caller's state
    // is what it was.
    int err = popTo(pdf, in, in->gsFloor);
    if (result == 0) result = err;
  }
// A failed clip jumps here, past the resources, which were not yet pushed at that point. Entered
// at depth 3 and with two q left open, the stack goes from 6 to 4 above and from 4 to 3 here.
popState:
  if (pushedState) {
    int err = popTo(pdf, in, entryDepth);
    if (result == 0) result = err;
    else if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
done:
  // Put back last, as the pop above still needs this stream's own floor.
  in->gsFloor = savedFloor;
  in->ignoredQ = savedIgnored;
  in->scanner = savedScanner;
  return result;
}
