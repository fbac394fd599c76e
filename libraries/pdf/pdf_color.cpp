// Colour spaces and colours.
#include "libraries/pdf/pdf_color.h"

#include <string.h>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_function.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"

namespace {

// For device spaces the operands are the components themselves, so both counts are equal. The
// other fields of the record are left as they were.
void setDevice(PDFColorRecord *c, int32_t kind, int32_t count) {
  c->kind = kind;
  c->inputCount = c->outputCount = count;
}

// Puts the record in the unset state, which converts to the fallback grey. The white point, black
// point and pattern matrix are not touched; the code that uses them fills them first.
void reset(PDFColorRecord *c) {
  c->kind = c->baseKind = PDFColor_Unset;
  c->inputCount = c->outputCount = 0;
  memset(c->components, 0, sizeof c->components);
  c->hival = 0;
  c->object = nullptr;
}

// Device kind of a name in the forms colour-space arrays allow, or -1.
int deviceKind(int32_t name, int calibrated) {
  // The results 0, 1 and 2 equal PDFColor_Gray, PDFColor_RGB and PDFColor_CMYK and also index
  // deviceCounts, so the three must stay in step. With calibrated 0, CalGray and CalRGB are not
  // device names here.
  if (name == PDFName_DeviceGray || name == PDFName_G || (calibrated && name == PDFName_CalGray)) return 0;
  if (name == PDFName_DeviceRGB || name == PDFName_RGB || (calibrated && name == PDFName_CalRGB)) return 1;
  if (name == PDFName_DeviceCMYK || name == PDFName_CMYK || name == PDFName_CalCMYK) return 2;
  return -1;
}

const int32_t deviceCounts[3] = {1, 3, 4};

int parseSpace(PDFFile *pdf, PDFColorRecord *c, PDFObject *space, int depth);

// Resolves a bare name in a fixed order: device names, then Pattern, then the ColorSpace
// resources. The first two need no file, so a null pdf is refused only when the resources would be
// searched.
int setName(PDFFile *pdf, PDFColorRecord *c, int32_t name, int depth) {
  int kind = deviceKind(name, 0);
  if (kind >= 0) {
    setDevice(c, kind, deviceCounts[kind]);
    return 0;
  }
  if (name == PDFName_Pattern) {
    c->kind = PDFColor_Pattern;
    return 0;
  }
  if (pdf == nullptr) return PDF_Error_Syntax;
  PDFObject *resource = nullptr;
  int err = PDFResource_Lookup(pdf, PDFName_ColorSpace, name, &resource);
  if (err != 0) return err;
  if (resource == nullptr) return PDF_Error_Syntax;
  // The resource may describe quite another family, so leftovers of the old space are removed
  // before it is parsed.
  reset(c);
  // The depth grows with each named step, so a resource that names itself ends in a syntax error
  // instead of endless recursion.
  return parseSpace(pdf, c, resource, depth + 1);
}

int element(PDFFile *pdf, PDFObject *array, int32_t i, PDFObject **out) { return PDFLookup_Array(pdf, i, array, out); }

// An ICCBased space by its Alternate, else by N.
int tryAlternate(PDFFile *pdf, PDFColorRecord *c, PDFObject *array, int depth) {
  PDFObject *stream = nullptr, *alternate = nullptr, *n = nullptr;
  int err = element(pdf, array, 1, &stream);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_Alternate, stream, &alternate);
  if (err != 0) return err;
  // A given Alternate wins over N and may be another array or name, hence the recursion with a
  // raised depth.
  if (alternate != nullptr) {
    reset(c);
    err = parseSpace(pdf, c, alternate, depth + 1);
  } else {
    if ((err = PDFLookup_Dictionary(pdf, PDFName_N, stream, &n)) != 0) return err;
    // Without N the record is left as the caller prepared it, and this is not treated as an error.
    if (n == nullptr) return 0;
    int32_t count = 0;
    if ((err = PDFInterpret_Number_int(pdf, n, &count)) != 0) return err;
    // The component count picks the device space: 1 is gray, 3 is RGB, 4 is CMYK. Other counts are
    // refused, as no conversion is chosen for them.
    if (count == 1) setDevice(c, 0, 1);
    else if (count == 3) setDevice(c, 1, 3);
    else if (count == 4) setDevice(c, 2, 4);
    else return PDF_Error_Syntax;
  }
  c->baseKind = PDFColor_Unset;
  return err;
}

// Reads a three-number point. An absent key is an error only when required is set; otherwise the
// values already in to stay as the default.
int readPoint(PDFFile *pdf, PDFObject *dict, int32_t key, float *to, int required) {
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, key, dict, &v);
  if (err != 0) return err;
  if (v == nullptr) return required ? PDF_Error_NoWhitePoint : 0;
  return PDFLookup_Array_AsFloats(pdf, v, 3, to);
}

// Reads [/Indexed base hival table]. The base is reduced to a single family name, and the record
// is written only after the elements have been read, so an error on the way leaves it unchanged.
int parseIndexed(PDFFile *pdf, PDFColorRecord *c, PDFObject *array) {
  PDFObject *base = nullptr, *hivalObj = nullptr, *table = nullptr;
  int err = element(pdf, array, 1, &base);
  if (err != 0 || base == nullptr) return err;
  int32_t baseName = 0;
  if (base->kind == PDFObject_Name) {
    baseName = (int32_t)base->second;
  } else if (base->kind == PDFObject_Array) {
    PDFObject *first = nullptr;
    if ((err = element(pdf, base, 0, &first)) != 0 || (err = PDFInterpret_Name(pdf, first, &baseName)) != 0) return err;
    if (baseName == PDFName_ICCBased) {
      PDFObject *stream = nullptr, *alternate = nullptr;
      if ((err = element(pdf, base, 1, &stream)) != 0 ||
          (err = PDFLookup_Dictionary(pdf, PDFName_Alternate, stream, &alternate)) != 0)
        return err;
      // An ICC base is known here only through its Alternate; unlike tryAlternate, this path does
      // not fall back to N.
      if (alternate == nullptr) return PDF_Error_Syntax;
      // An Alternate given as an array, such as [/CalRGB dict], is represented by its first
      // element, the family name.
      if (alternate->kind == PDFObject_Array &&
          ((err = element(pdf, alternate, 0, &alternate)) != 0))
        return err;
      if ((err = PDFInterpret_Name(pdf, alternate, &baseName)) != 0) return err;
    }
  } else {
    return PDF_Error_Syntax;
  }
  int32_t outputs = 0;
  int baseKind = PDFColor_baseOfName(baseName, &outputs);
  if (baseKind < 0) return PDF_Error_Syntax;
  int32_t hival = 0;
  if ((err = element(pdf, array, 2, &hivalObj)) != 0 || (err = PDFInterpret_Number_int(pdf, hivalObj, &hival)) != 0)
    return err;
  // hival is the highest index, not the number of entries: 255 means 256 colours, the largest
  // table accepted.
  if (hival < 0 || hival > PDFColor_MaxHival) return PDF_Error_Syntax;
  if ((err = element(pdf, array, 3, &table)) != 0) return err;
  c->kind = PDFColor_Indexed;
  c->baseKind = baseKind;
  c->inputCount = 1;
  c->outputCount = outputs;
  c->hival = hival;
  // The record keeps a pointer to the table object, not a copy, so that object has to outlive the
  // record's use of it.
  c->object = table;
  return 0;
}

// Reads [/Pattern] or [/Pattern under], where the underlying space gives the colour operands of an
// uncoloured pattern. Without one the counts stay 0 and the base unset.
int parsePattern(PDFFile *pdf, PDFColorRecord *c, PDFObject *array, int depth) {
  c->kind = PDFColor_Pattern;
  c->baseKind = PDFColor_Unset;
  c->inputCount = c->outputCount = 0;
  PDFObject *under = nullptr;
  int err = element(pdf, array, 1, &under);
  if (err != 0 || under == nullptr) return err;
  int32_t name = 0;
  if (under->kind == PDFObject_Name) {
    name = (int32_t)under->second;
  } else if (under->kind == PDFObject_Array) {
    PDFObject *first = nullptr;
    if ((err = element(pdf, under, 0, &first)) != 0) return err;
    if (first == nullptr || first->kind != PDFObject_Name) return PDF_Error_UnsupportedColourSpace;
    name = (int32_t)first->second;
    if (name == PDFName_ICCBased) return tryAlternate(pdf, c, under, depth);
  } else {
    return PDF_Error_UnsupportedColourSpace;
  }
  int kind = deviceKind(name, 0);
  // deviceKind was asked without the calibrated names, so CalRGB is let through here by hand and
  // treated as RGB.
  if (name == PDFName_CalRGB) kind = 1;
  if (kind < 0) return PDF_Error_UnsupportedColourSpace;
  c->baseKind = kind;
  c->inputCount = c->outputCount = deviceCounts[kind];
  return 0;
}

// Follows references, then dispatches on the form: a bare name goes to setName, an array is told
// apart by the family name in its first element. Nested spaces come back here with depth raised by
// one.
int parseSpace(PDFFile *pdf, PDFColorRecord *c, PDFObject *space, int depth) {
  // Depths 0 to 8 are accepted and the ninth nested step fails, which bounds spaces that refer to
  // themselves.
  if (depth > PDFColor_MaxDepth) return PDF_Error_Syntax;
  int err = PDFLookup_Indirections(pdf, &space);
  if (err != 0) return err;
  if (space == nullptr) return PDF_Error_Syntax;
  if (space->kind == PDFObject_Name) return setName(pdf, c, (int32_t)space->second, depth);
  if (space->kind != PDFObject_Array) return PDF_Error_Syntax;
  PDFObject *first = nullptr;
  if ((err = element(pdf, space, 0, &first)) != 0) return err;
  if (first == nullptr || first->kind != PDFObject_Name) return PDF_Error_Syntax;
  int32_t family = (int32_t)first->second;
  int kind = deviceKind(family, 1);
  if (kind >= 0) {
    setDevice(c, kind, deviceCounts[kind]);
    return 0;
  }
  if (family == PDFName_Indexed || family == PDFName_I) return parseIndexed(pdf, c, space);
  if (family == PDFName_DeviceN) {
    PDFObject *alternate = nullptr;
    if ((err = element(pdf, space, 2, &alternate)) != 0) return err;
    return parseSpace(pdf, c, alternate, depth + 1);
  }
  if (family == PDFName_ICCBased) return tryAlternate(pdf, c, space, depth);
  if (family == PDFName_Lab) {
    PDFObject *dict = nullptr;
    if ((err = element(pdf, space, 1, &dict)) != 0) return err;
    setDevice(c, PDFColor_Lab, 3);
    c->baseKind = PDFColor_Unset;
    // The black point is optional and reset does not clear it, so zeros are put in as its default
    // before the dictionary is read.
    memset(c->blackPoint, 0, sizeof c->blackPoint);
    if ((err = readPoint(pdf, dict, PDFName_WhitePoint, c->whitePoint, 1)) != 0) return err;
    return readPoint(pdf, dict, PDFName_BlackPoint, c->blackPoint, 0);
  }
  if (family == PDFName_Pattern) return parsePattern(pdf, c, space, depth);
  // The alternate is parsed into this same record first and then demoted to the base. For an
  // alternate of DeviceCMYK the record holds kind 2 with 4 inputs and 4 outputs, and ends as kind
  // 7, base 2, 1 input, 4 outputs.
  if (family == PDFName_Separation) {
    PDFObject *alternate = nullptr, *tint = nullptr;
    if ((err = element(pdf, space, 2, &alternate)) != 0) return err;
    if ((err = parseSpace(pdf, c, alternate, depth + 1)) != 0) return err;
    if ((err = element(pdf, space, 3, &tint)) != 0) return err;
    // Stored after the alternate was parsed, because that parse may write object itself.
    c->object = tint;
    c->baseKind = c->kind;
    c->kind = PDFColor_Separation;
    c->inputCount = 1;
    return 0;
  }
  return PDF_Error_Syntax;
}

// Finds the named pattern and takes its matrix. A tiling pattern (type 1) needs no more here; a
// shading pattern (type 2) also hands over its function and colour space, so that it can be drawn
// as one representative colour.
int setPattern(PDFFile *pdf, PDFColorRecord *c, const PDFObject *operand) {
  int32_t name = 0;
  int err = PDFInterpret_Name(pdf, (PDFObject *)operand, &name);
  if (err != 0) return err;
  PDFObject *pattern = nullptr;
  if ((err = PDFResource_Lookup(pdf, PDFName_Pattern, name, &pattern)) != 0) return err;
  if (pattern == nullptr) return PDF_Error_Syntax;
  static const float identity[6] = {1, 0, 0, 1, 0, 0};
  // The matrix is optional and reset does not set it, so identity goes in first; otherwise the
  // last pattern's matrix would remain.
  memcpy(c->patternMatrix, identity, sizeof identity);
  PDFObject *v = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Matrix, pattern, &v)) != 0) return err;
  if (v != nullptr && (err = PDFLookup_Array_AsFloats(pdf, v, 6, c->patternMatrix)) != 0) return err;
  int32_t type = 0;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_PatternType, pattern, &v)) != 0 ||
      (err = PDFInterpret_Number_int(pdf, v, &type)) != 0)
    return err;
  if (type == 1) return 0;
  if (type != 2) return PDF_Error_Syntax;
  PDFObject *shading = nullptr, *space = nullptr, *function = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_Shading, pattern, &shading)) != 0 ||
      (err = PDFLookup_Dictionary(pdf, PDFName_ColorSpace, shading, &space)) != 0 ||
      (err = PDFLookup_Dictionary(pdf, PDFName_Function, shading, &function)) != 0)
    return err;
  c->object = function;
  // The shading's space is parsed into a separate record because the parse overwrites kind, and
  // colour must stay a Pattern. Only the kind and the output count are taken from it.
  PDFColorRecord scratch;
  memset(&scratch, 0, sizeof scratch);
  reset(&scratch);
  if ((err = parseSpace(pdf, &scratch, space, 0)) != 0) return err;
  c->inputCount = 1;
  c->baseKind = scratch.kind;
  c->outputCount = scratch.outputCount;
  // The function is evaluated at this one input, so a shading whose function runs over 0 to 1 is
  // represented by the colour at its middle.
  c->components[0] = 0.5f;
  return 0;
}

// v·255 to 8 bits: negative values 0, others reduced to their low byte.
uint8_t to8(float v) {
  double scaled = (double)v * 255.0;
  // Written as a negated comparison so that a NaN also gives 0. Above the range the mask wraps:
  // 1.0 gives 255, but 2.0 gives 510 and so 254.
  if (!(scaled > 0)) return 0;
  return (uint8_t)((uint32_t)PDF_floatToInt(scaled) & 0xFF);
}

// Unlike to8 this saturates, which the CMYK formula needs because 1 - c - k drops below 0 for dark
// inks. The fraction is cut off: 0.5 gives 127.
uint8_t clamp8(float v) {
  if (v < 0) return 0;
  if (v > 1) return 255;
  return (uint8_t)(int)(v * 255.0f);
}

uint8_t labChannel(double v) {
  // Applies a gamma of about 1/2.2 to a linear channel. Negative results of the matrix are out of
  // gamut and become 0 before the power is taken.
  double p = v > 0 ? Pal_pow(v, 0.454) : 0;
  if (!(p > 0)) return 0;
  if (p >= 1) return 255;
  return (uint8_t)(int)(p * 255.0);
}

// The inverse of the CIE Lab curve: a cube above 6/29 and a straight line below it. At the joint
// both branches give about 0.008856, so there is no step between them.
double labInverse(double t) { return t >= 0.20689655 ? t * t * t : (t - 4.0 / 29.0) * 0.12841855; }

} // namespace

// Accepts the device and calibrated names and Lab. Other families, Separation and Pattern among
// them, give -1 with an output count of 0, which makes parseIndexed refuse them as a base.
int PDFColor_baseOfName(int32_t name, int32_t *outputCount) {
  int kind = deviceKind(name, 1);
  if (kind >= 0) {
    *outputCount = deviceCounts[kind];
    return kind;
  }
  if (name == PDFName_Lab) {
    *outputCount = 3;
    return PDFColor_Lab;
  }
  *outputCount = 0;
  return -1;
}

int PDFColor_setColorSpaceName(PDFFile *pdf, PDFColorRecord *colour, int32_t name) {
  return setName(pdf, colour, name, 0);
}

// The reset also zeroes the components, so a newly chosen space does not show numbers left from
// the previous one.
int PDFColor_setColorSpace(PDFFile *pdf, PDFColorRecord *colour, PDFObject *space) {
  reset(colour);
  return parseSpace(pdf, colour, space, 0);
}

// Acts by the kind of the current space, so the space must have been set first. An Indexed operand
// is checked, a Pattern operand is a name, and the other kinds take numbers.
int PDFColor_setColorFromOperands(PDFFile *pdf, PDFColorRecord *colour, int32_t count, const PDFObject *operands) {
  if (colour->kind == PDFColor_Indexed) {
    if (count != 1) return PDF_Error_Syntax;
    int32_t index = 0;
    int err = PDFInterpret_Number_int(pdf, (PDFObject *)&operands[0], &index);
    if (err != 0) return err;
    // hival itself is a valid index: with hival 3 the operands 0 to 3 pass.
    if (index < 0 || index > colour->hival) return PDF_Error_Syntax;
    PDFObject *table = colour->object;
    if ((err = PDFLookup_Indirections(pdf, &table)) != 0) return err;
    if (table == nullptr || (table->kind != PDFObject_String && table->kind != PDFObject_Stream)) return PDF_Error_Syntax;
    return 0;
  }
  if (colour->kind == PDFColor_Pattern) {
    if (count != 1) return PDF_Error_Syntax;
    return setPattern(pdf, colour, &operands[0]);
  }
  // Surplus operands are ignored and missing ones leave the old components in place. The limit of
  // 8 is the size of the components array.
  int32_t n = colour->inputCount < count ? colour->inputCount : count;
  if (n > 8) n = 8;
  for (int32_t i = 0; i < n; i++) {
    // Numbers are stored as they are read, so an unreadable operand fails with the earlier
    // components already replaced.
    int err = PDFInterpret_Number_float(pdf, (PDFObject *)&operands[i], &colour->components[i]);
    if (err != 0) return err;
  }
  return 0;
}

int PDFColor_setColor(PDFFile *pdf, PDFColorRecord *colour, int32_t count, PDFInterpreter *interpreter) {
  const PDFObject *operands = nullptr;
  int32_t available = 0;
  int err = PDFInterpret_operands(pdf, interpreter, &operands, &available);
  if (err != 0) return err;
  // Asking for more operands than the stack holds is not an error; the count is lowered to what is
  // there.
  if (count > available) count = available;
  return PDFColor_setColorFromOperands(pdf, colour, count, operands);
}

int PDFColor_setColorFromFloats(PDFColorRecord *colour, int32_t count, const float *values) {
  int32_t n = colour->inputCount < count ? colour->inputCount : count;
  if (n > 8) n = 8;
  for (int32_t i = 0; i < n; i++) colour->components[i] = values[i];
  return 0;
}

void PDFColor_getStyleColor(PDFFile *pdf, uint8_t rgba[4], const PDFColorRecord *colour) {
  // A working copy, since the record is const and a function's outputs replace its inputs below.
  float c[8];
  memcpy(c, colour->components, sizeof c);
  int32_t kind = colour->kind;
  // These kinds give a colour only through a function from inputCount values to outputCount
  // values; afterwards the result is read as a colour of baseKind.
  if (kind == PDFColor_Pattern || kind == PDFColor_Separation) {
    int32_t n = 0;
    float *out = nullptr;
    int err = PDFStream_asFunction(pdf, colour->object, colour->inputCount, c, &n, &out);
    // A failed function, or one with the wrong number of outputs, leaves kind as it is. No case
    // below matches it, so the colour becomes the grey of the default case.
    if (err == 0 && n == colour->outputCount && n <= 8) {
      memcpy(c, out, sizeof(float) * (size_t)n);
      kind = colour->baseKind;
    } else {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    }
    Pal_Mem_free(out);
  }
  rgba[3] = 255;
  switch (kind) {
  case PDFColor_Gray: rgba[0] = rgba[1] = rgba[2] = to8(c[0]); break;
  case PDFColor_RGB:
    rgba[0] = to8(c[0]);
    rgba[1] = to8(c[1]);
    rgba[2] = to8(c[2]);
    break;
  case PDFColor_CMYK:
    // Black is taken off each channel along with its ink. With c 0.2 and k 0.5 red is 0.3, stored
    // as 76; with c 0.8 it would be -0.3 and is clamped to 0.
    rgba[0] = clamp8(1 - c[0] - c[3]);
    rgba[1] = clamp8(1 - c[1] - c[3]);
    rgba[2] = clamp8(1 - c[2] - c[3]);
    break;
  case PDFColor_Lab: {
    // Lab to XYZ relative to the white point, then to RGB by a matrix. For L 100 with a and b 0,
    // the three f values are 1 and XYZ is the white point itself.
    double fy = (c[0] + 16.0) / 116.0, fx = fy + c[1] / 500.0, fz = fy - c[2] / 200.0;
    double x = colour->whitePoint[0] * labInverse(fx), y = colour->whitePoint[1] * labInverse(fy),
           z = colour->whitePoint[2] * labInverse(fz);
    rgba[0] = labChannel(2.04159 * x - 0.56501 * y - 0.34473 * z);
    rgba[1] = labChannel(-0.96924 * x + 1.87597 * y + 0.04156 * z);
    rgba[2] = labChannel(0.01344 * x - 0.11836 * y + 1.01518 * z);
    break;
  }
  default: rgba[0] = rgba[1] = rgba[2] = rgba[3] = 128; break;
  }
}

// Plain kinds are converted directly, being cheaper than the comparison is worth. For function
// kinds the memo holds one entry, replaced whenever the key differs.
void PDFColor_getStyleColorMemo(PDFFile *pdf, uint8_t rgba[4], const PDFColorRecord *colour, PDFColorMemo *memo) {
  bool function = colour->kind == PDFColor_Pattern || colour->kind == PDFColor_Separation;
  // Limits the compared inputs to the arrays' 8 entries, and a negative count to none, so the
  // memcmp and memcpy lengths stay in range.
  int32_t n = colour->inputCount < 0 ? 0 : colour->inputCount > 8 ? 8 : colour->inputCount;
  if (!function || memo == nullptr) {
    PDFColor_getStyleColor(pdf, rgba, colour);
    return;
  }
  if (memo->valid && memo->kind == colour->kind && memo->baseKind == colour->baseKind &&
      memo->inputCount == colour->inputCount && memo->outputCount == colour->outputCount &&
      memo->object == colour->object && memcmp(memo->in, colour->components, sizeof(float) * (size_t)n) == 0) {
    memcpy(rgba, memo->rgba, 4);
    return;
  }
  PDFColor_getStyleColor(pdf, rgba, colour);
  memo->valid = 1;
  memo->kind = colour->kind;
  memo->baseKind = colour->baseKind;
  memo->inputCount = colour->inputCount;
  memo->outputCount = colour->outputCount;
  memo->object = colour->object;
  memcpy(memo->in, colour->components, sizeof(float) * (size_t)n);
  memcpy(memo->rgba, rgba, 4);
}

uint32_t PDFColor_getWaspColor(PDFFile *pdf, const PDFColorRecord *colour) {
  uint8_t rgba[4];
  PDFColor_getStyleColor(pdf, rgba, colour);
  // Alpha is dropped. Red 0x12, green 0x34 and blue 0x56 are packed as 0x563412.
  return (uint32_t)rgba[2] << 16 | (uint32_t)rgba[1] << 8 | rgba[0];
}

int PDFColor_resolveColorSpace(PDFFile *pdf, PDFObject *space) {
  // Only a bare name depends on the current resources; an array is left as it stands.
  if (space == nullptr || space->kind != PDFObject_Name) return 0;
  int32_t name = (int32_t)space->second;
  if (deviceKind(name, 0) >= 0 || name == PDFName_Pattern) return 0;
  PDFObject *resource = nullptr;
  int err = PDFResource_Lookup(pdf, PDFName_ColorSpace, name, &resource);
  if (err != 0) return err;
  if (resource == nullptr) return PDF_Error_Syntax;
  PDFObject *copy = nullptr;
  if ((err = PDFObject_clone(pdf, &copy, resource, 1)) != 0) return err;
  // After the swap space holds the resource's content and copy holds the old name, so the free
  // below releases the name and not the new space.
  PDFObject_swap(space, copy);
  PDFObject_freeCloned(pdf, copy);
  return 0;
}
