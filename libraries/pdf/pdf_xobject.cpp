// XObjects drawn with Do: forms run through the interpreter under their
// matrix and box with their resources (at most a bounded depth, and never
// a form inside itself); images become image objects.
#include <string.h>

#include "libraries/images/image.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_stream.h"

namespace {

void transformPoint(const float *m, float x, float y, float *ox, float *oy) {
  *ox = m[0] * x + m[2] * y + m[4];
  *oy = m[1] * x + m[3] * y + m[5];
}

} // namespace

int PDFXObject_form(PDFFile *pdf, PDFInterpreter *in, const float *rect, PDFObject *form) {
  int err = PDFLookup_Indirections(pdf, &form);
  if (err != 0) return err;
  if (form == nullptr || form->kind != PDFObject_Stream) return PDF_Error_BadStream;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  float bbox[4] = {0, 0, 0, 0};
  int haveBox = 0;
  PDFObject *v = nullptr;
  if (PDFLookup_Dictionary(pdf, PDFName_Matrix, form, &v) == 0 && v != nullptr &&
      PDFLookup_Array_AsFloats(pdf, v, 6, matrix) != 0) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    memcpy(matrix, identity, sizeof matrix);
  }
  v = nullptr;
  if (PDFLookup_Dictionary(pdf, PDFName_BBox, form, &v) == 0 && v != nullptr &&
      PDFLookup_Array_AsFloats(pdf, v, 4, bbox) == 0)
    haveBox = 1;
  PDFObject *resources = nullptr;
  if (PDFLookup_Dictionary(pdf, PDFName_Resources, form, &resources) != 0) resources = nullptr;
  v = nullptr;
  if (PDFLookup_Dictionary(pdf, PDFName_Group, form, &v) == 0 && v != nullptr) in->transparencyGroup = 1;
  if (rect != nullptr && haveBox) {
    // Fit the transformed box to the annotation's rectangle.
    float xs[4], ys[4];
    transformPoint(matrix, bbox[0], bbox[1], &xs[0], &ys[0]);
    transformPoint(matrix, bbox[2], bbox[1], &xs[1], &ys[1]);
    transformPoint(matrix, bbox[2], bbox[3], &xs[2], &ys[2]);
    transformPoint(matrix, bbox[0], bbox[3], &xs[3], &ys[3]);
    float x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < 4; i++) {
      x0 = xs[i] < x0 ? xs[i] : x0;
      x1 = xs[i] > x1 ? xs[i] : x1;
      y0 = ys[i] < y0 ? ys[i] : y0;
      y1 = ys[i] > y1 ? ys[i] : y1;
    }
    float sx = x1 > x0 ? (rect[2] - rect[0]) / (x1 - x0) : 1, sy = y1 > y0 ? (rect[3] - rect[1]) / (y1 - y0) : 1;
    float a[6] = {sx, 0, 0, sy, rect[0] - x0 * sx, rect[1] - y0 * sy};
    float r[6] = {matrix[0] * a[0] + matrix[1] * a[2], matrix[0] * a[1] + matrix[1] * a[3],
                  matrix[2] * a[0] + matrix[3] * a[2], matrix[2] * a[1] + matrix[3] * a[3],
                  matrix[4] * a[0] + matrix[5] * a[2] + a[4], matrix[4] * a[1] + matrix[5] * a[3] + a[5]};
    memcpy(matrix, r, sizeof matrix);
  }
  if ((err = PDFInterpret_enter(in, form->value.p)) != 0) return err;
  err = PDFStream_interpret(pdf, form, in, matrix, haveBox ? bbox : nullptr, resources);
  PDFInterpret_leave(in);
  return err;
}

int PDFXObject(PDFFile *pdf, PDFInterpreter *in, int32_t name) {
  PDFObject *x = nullptr;
  int err = PDFResource_Lookup(pdf, PDFName_XObject, name, &x);
  if (err != 0 || x == nullptr) return err;
  if ((err = PDFLookup_Indirections(pdf, &x)) != 0) return err;
  if (x == nullptr || x->kind != PDFObject_Stream) return 0;
  PDFObject *subtype = nullptr;
  int32_t kind = 0;
  if (PDFLookup_Dictionary(pdf, PDFName_Subtype, x, &subtype) != 0 || subtype == nullptr ||
      PDFInterpret_Name(pdf, subtype, &kind) != 0)
    return 0;
  if (kind == PDFName_Form) return PDFXObject_form(pdf, in, nullptr, x);
  if (kind != PDFName_Image || !pdf->imagesEnabled) return 0;
  Image_Handle *image = nullptr;
  int32_t w = 0, h = 0, number = -1, generation = -1, offset = 0;
  int32_t colour = (int32_t)PDFColor_getWaspColor(pdf, &in->gs->fill);
  if ((err = PDFLookup_ContainerNumber(pdf, x, &number, &generation)) != 0) return err;
  err = PDFImage_checkCacheColour(pdf, &offset, number, generation, colour, &image, &w, &h);
  if (err == 0 && image == nullptr) err = PDFImage_create(pdf, x, nullptr, colour, &image, &w, &h, 0, number, generation);
  if (err != 0) {
    if (image != nullptr) Image_destroy(image);
    return err;
  }
  if (image == nullptr) return 0;
  return PDFGenerate_image(pdf, in, image, w, h);
}
