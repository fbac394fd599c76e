// Functions, colour spaces, image parameters and the 32-bit row converters.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "libraries/pdf/pdf_color.h"
#include "libraries/pdf/pdf_function.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/images/pdfi/pdf_image_rows.h"
#include "libraries/pdf/pdf_resource.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/pdf/tests/pdf_fixture.h"
#include "libraries/platform/memory/pal_mem.h"

using namespace pdftest;

// (A named namespace keeps this file out of the test batches.)
namespace pdfresources {}

namespace {

// An open file over the given objects (object 1 is the catalog).
struct OpenPdf {
  // Kept as a member so that the buffer outlives the open file: the destructor body closes pdf
  // before the members are destroyed.
  std::string bytes;
  PDFFile *pdf = nullptr;
  // The catalog goes in at the front, so the first object a test passes is number 2, the second
  // number 3, and so on. References such as "5 0 R" inside the test objects rely on this
  // numbering.
  explicit OpenPdf(std::vector<std::string> objects) {
    objects.insert(objects.begin(), catalog);
    bytes = buildPdf(objects).bytes;
    EXPECT_EQ(openBytes(bytes, &pdf), 0);
  }
  ~OpenPdf() { PDFFile_Close(pdf, nullptr); }
  // A failed resolve is reported but does not stop the test, so the pointer is returned whatever
  // err says.
  PDFObject *object(int n) {
    int err = 0;
    PDFObject *o = resolve(pdf, n, &err);
    EXPECT_EQ(err, 0);
    return o;
  }
};

// Result of one evaluation; out stays empty when the call fails.
struct Evaluated {
  int err;
  std::vector<float> out;
};

// Runs a function object on the given inputs and copies the result into a vector. n starts at -1,
// so the check for 0 after an error shows that the failing call really wrote it.
Evaluated evaluate(PDFFile *pdf, PDFObject *fn, std::vector<float> in) {
  int32_t n = -1;
  float *out = nullptr;
  Evaluated e;
  e.err = PDFStream_asFunction(pdf, fn, (int32_t)in.size(), in.data(), &n, &out);
  if (e.err != 0) {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);
  }
  for (int32_t i = 0; out != nullptr && i < n; i++) e.out.push_back(out[i]);
  // The call hands over an array that the caller has to free. The values have been copied by now,
  // and on an error the pointer is still null.
  Pal_Mem_free(out);
  return e;
}

TEST(PdfFunctions, TheThreeTypesAndTheirErrors) {
  std::string samples1 = "\xA0"; // 1 0 1 0 0 0 0 0
  // The trailing numbers are object numbers, used by the cases below. Samples that contain zero
  // bytes are built with an explicit length, because a string made from the bare literal would end
  // at the first zero byte. Object 13 has enough data for four 3-bit samples (12 bits in 2 bytes),
  // so its error comes from the sample width, while object 8 is simply two bytes short.
  OpenPdf f({
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>",             // 2
      "<< /FunctionType 2 /Domain [0 1] /N 2 >>",                                        // 3
      "<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R 6 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>", // 4
      "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",                        // 5
      "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>",                      // 6
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", std::string("\x00\x55\xAA\xFF", 4)), // 7
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", std::string("\x00\x55", 2)), // 8
      "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",                                // 9
      "<< /FunctionType 3 /Domain [0 1] /Functions [10 0 R] /Bounds [] /Encode [0 1] >>", // 10: lists itself
      stream("/FunctionType 0 /Domain [0 7] /Range [0 1] /Size [8] /BitsPerSample 1", samples1),           // 11
      stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
             std::string("\x00\x40\x80\xFF", 4)),                                          // 12
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 3", std::string("\x00\x55", 2)), // 13
      "<< /FunctionType 2 /C0 [0] /N 1 >>",                                              // 14: no Domain
      "<< /FunctionType 2 /Domain [0 1] /Range [0 0.5] /N 1 >>",                         // 15
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] /BitsPerSample 16",
             std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8)),                          // 16
  });
  // One evaluation: object number, inputs, expected error and outputs. Object 2 at 0.5 gives C0 +
  // 0.5 * (C1 - C0) = 0.5, 0.25, 0. Object 4 at 0.25 is encoded from [0, 0.5] to 0.5 and goes to
  // object 5; at 0.5 it is encoded to 0 and goes to object 6, giving 10. Object 7 at 0.5 lands on
  // position 1.5 of 0..3 and takes sample 1, which is 0x55 = 85.
  struct Case {
    int object;
    std::vector<float> in;
    int err;
    std::vector<float> out;
  } cases[] = {
      {2, {0.5f}, 0, {0.5f, 0.25f, 0}},
      {3, {0.5f}, 0, {0.25f}},        // x^N without C0 and C1
      {3, {2}, 0, {1}},               // clamped to the domain first
      {3, {-1}, 0, {0}},
      {4, {0.25f}, 0, {0.5f}},        // function 0 over [0, 0.5]
      {4, {0.5f}, 0, {10}},           // a bound belongs to the function above it
      {4, {1}, 0, {20}},
      {7, {1}, 0, {1}},               // sample 255 is exactly 1
      {7, {0.5f}, 0, {85 / 255.0f}},  // no interpolation: the sample below
      {8, {1}, PDF_Error_BadFunction, {}},
      {9, {0.5f}, PDF_Error_UnknownFunction, {}},
      {10, {0.5f}, PDF_Error_BadFunction, {}},
      {11, {0}, 0, {1}},              // samples of one bit are packed
      {11, {1}, 0, {0}},
      {11, {2}, 0, {1}},
      {12, {1, 0}, 0, {64 / 255.0f}}, // the first input varies fastest
      {12, {0, 1}, 0, {128 / 255.0f}},
      {12, {1}, 0, {64 / 255.0f}},    // a missing input counts as 0
      {13, {0}, PDF_Error_BadFunction, {}},
      {14, {0}, PDF_Error_BadFunction, {}},
      {15, {1}, 0, {0.5f}},           // clamped to the range
      {16, {1}, 0, {1, 0}},
  };
  for (const Case &c : cases) {
    Evaluated e = evaluate(f.pdf, f.object(c.object), c.in);
    EXPECT_EQ(e.err, c.err) << c.object;
    // Stops the test on a wrong size, since the loop after it indexes e.out by the expected count.
    // For the error cases both sides are empty.
    ASSERT_EQ(e.out.size(), c.out.size()) << c.object;
    for (size_t i = 0; i < c.out.size(); i++) EXPECT_NEAR(e.out[i], c.out[i], 1e-6) << c.object << " " << i;
  }
  // The typed entry points refuse another type.
  int32_t n = 0;
  float *out = nullptr, in = 0.5f;
  // Object 7 is a sampled function, so the exponential entry point has to refuse it while the
  // sampled one accepts it. Just the accepted call yields an array to free.
  EXPECT_EQ(PDFFunction_type2(f.pdf, f.object(7), 1, &in, &n, &out), PDF_Error_UnknownFunction);
  EXPECT_EQ(PDFFunction_type0(f.pdf, f.object(7), 1, &in, &n, &out), 0);
  Pal_Mem_free(out);
}

// ---- colours ----

struct Rgba {
  // Wraps the four bytes in a struct so that a colour can be returned by value and stored in a
  // vector. The order is red, green, blue, alpha.
  uint8_t v[4];
};

Rgba styleOf(PDFFile *pdf, const PDFColorRecord &c) {
  Rgba r;
  PDFColor_getStyleColor(pdf, r.v, &c);
  return r;
}

// Interns the text in the file's string pool and returns its id, the form in which names are
// passed to the colour calls. A name the file does not contain gets an id too, which is how the
// tests ask for a resource that is not there.
int32_t nameId(PDFFile *pdf, const char *text) {
  const char *pooled = nullptr;
  int32_t id = 0;
  EXPECT_EQ(PDFStrings_intern(pdf, text, strlen(text), &pooled, &id), 0);
  return id;
}

// Operands of a colour operator as objects.
std::vector<PDFObject> numbers(std::vector<float> values) {
  std::vector<PDFObject> out(values.size());
  for (size_t i = 0; i < values.size(); i++) {
    // Clears the whole object first, so that fields other than kind and value hold zero and not
    // leftovers. All operands are made floats; a test that needs integers converts them
    // afterwards.
    memset(&out[i], 0, sizeof(PDFObject));
    out[i].kind = PDFObject_Number_float;
    out[i].value.f = values[i];
  }
  return out;
}

TEST(PdfColours, DeviceConversions) {
  // Levels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127. A level above 1
  // wraps, as 1.2 gives 306 = 0x132 and keeps 0x32 = 50, while a negative one becomes 0. For CMYK
  // the black is added to each ink and the sum limited to 1, so 0.7 + 0.5 leaves 0.
  struct Case {
    int32_t space;
    std::vector<float> operands;
    uint8_t rgba[4];
  } cases[] = {
      {PDFName_DeviceGray, {0.5f}, {127, 127, 127, 255}},
      {PDFName_G, {1.2f}, {50, 50, 50, 255}}, // 306 reduced to 8 bits
      {PDFName_DeviceGray, {-0.1f}, {0, 0, 0, 255}},
      {PDFName_DeviceRGB, {1, 0, 0.5f}, {255, 0, 127, 255}},
      {PDFName_DeviceCMYK, {0, 0, 0, 1}, {0, 0, 0, 255}},
      {PDFName_CMYK, {0.7f, 0.7f, 0.7f, 0.5f}, {0, 0, 0, 255}},
      {PDFName_DeviceCMYK, {}, {255, 255, 255, 255}}, // no operator: all components 0
      {PDFName_CalCMYK, {1, 0, 0, 0}, {0, 255, 255, 255}},
  };
  for (const Case &c : cases) {
    PDFColorRecord colour;
    // Each case starts from a zeroed record, so no space or component carries over from the case
    // before.
    memset(&colour, 0, sizeof colour);
    // Device spaces are known by their predefined name ids, so no open file is needed and null is
    // passed for it throughout this test.
    ASSERT_EQ(PDFColor_setColorSpaceName(nullptr, &colour, c.space), 0);
    std::vector<PDFObject> ops = numbers(c.operands);
    ASSERT_EQ(PDFColor_setColorFromOperands(nullptr, &colour, (int32_t)ops.size(), ops.data()), 0);
    Rgba r = styleOf(nullptr, colour);
    EXPECT_EQ(memcmp(r.v, c.rgba, 4), 0) << c.space << ": " << (int)r.v[0] << " " << (int)r.v[1] << " "
                                         << (int)r.v[2] << " " << (int)r.v[3];
  }
  PDFColorRecord colour;
  memset(&colour, 0, sizeof colour);
  EXPECT_EQ(PDFColor_setColorSpaceName(nullptr, &colour, PDFName_Lab), PDF_Error_Syntax); // no resources
  // Reuses the record that was just refused Lab without clearing it, so a refused space must not
  // stop a later valid one from being set.
  PDFColor_setColorSpaceName(nullptr, &colour, PDFName_DeviceRGB);
  float red[3] = {1, 0, 0};
  PDFColor_setColorFromFloats(&colour, 3, red);
  EXPECT_EQ(PDFColor_getWaspColor(nullptr, &colour), 0x0000FFu); // red in the low byte
}

TEST(PdfColours, SpacesFromResources) {
  // Object 2 holds the resources, and the objects after it are the tint function and the ICC
  // profile streams it refers to. The profile data is just the text "icc", so the expected results
  // rest on /N and not on profile contents.
  OpenPdf f({
      // 2: the page's resources
      "<< /ColorSpace << /Idx [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] /Big [/Indexed /DeviceRGB 256 <00>]"
      " /Neg [/Indexed /DeviceRGB -1 <00>] /Sep [/Separation /Cyan /DeviceCMYK 3 0 R]"
      " /Loop [/Separation /X /Loop 3 0 R] /Icc3 [/ICCBased 4 0 R] /Icc2 [/ICCBased 5 0 R]"
      " /NoWhite [/Lab << >>] /Lab [/Lab << /WhitePoint [0.9505 1 1.089] >>] /DevN [/DeviceN [/A /B] /DeviceRGB 3 0 R]"
      " /IdxIcc [/Indexed [/ICCBased 6 0 R] 1 <00FF>] /Pat [/Pattern /DeviceRGB] /PatBad [/Pattern /Lab] >>"
      " /Pattern << /Shade << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
      " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"
      " /Tile << /PatternType 1 >> /Odd << /PatternType 3 >> >> >>",
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>", // 3: tint into cyan
      stream("/N 3", "icc"),                                                     // 4
      stream("/N 2", "icc"),                                                     // 5
      stream("/N 1 /Alternate /DeviceGray", "icc"),                              // 6
  });
  // Makes object 2 the current resources. The names below are looked up there, so this has to come
  // before the first PDFColor_setColorSpaceName.
  ASSERT_EQ(PDFResource_Push(f.pdf, f.object(2)), 0);
  // err is the expected result of choosing the space and setErr that of setting its operands; kind
  // and rgba count only when the steps before them succeed. Big and Neg have a highest index
  // outside 0..255. Sep at tint 1 runs function 3 to get CMYK 1 0 0 0, which is cyan 0, 255, 255.
  // An Indexed colour is expected as half-transparent grey, not as its palette entry.
  struct Case {
    const char *name;
    int err;
    int32_t kind;
    std::vector<float> operands;
    int setErr;
    uint8_t rgba[4];
  } cases[] = {
      {"Idx", 0, PDFColor_Indexed, {1}, 0, {128, 128, 128, 128}},
      {"Idx", 0, PDFColor_Indexed, {3}, PDF_Error_Syntax, {}}, // beyond hival
      {"Big", PDF_Error_Syntax, 0, {}, 0, {}},
      {"Neg", PDF_Error_Syntax, 0, {}, 0, {}},
      {"Sep", 0, PDFColor_Separation, {1}, 0, {0, 255, 255, 255}},
      {"Loop", PDF_Error_Syntax, 0, {}, 0, {}}, // its alternate leads back to itself
      {"Icc3", 0, PDFColor_RGB, {0, 1, 0}, 0, {0, 255, 0, 255}},
      {"Icc2", PDF_Error_Syntax, 0, {}, 0, {}},
      {"NoWhite", PDF_Error_NoWhitePoint, 0, {}, 0, {}},
      {"Lab", 0, PDFColor_Lab, {100, 0, 0}, 0, {255, 254, 254, 255}}, // the white point, gamma 0.454
      {"DevN", 0, PDFColor_RGB, {0, 0, 1}, 0, {0, 0, 255, 255}}, // taken as its alternate
      {"IdxIcc", 0, PDFColor_Indexed, {1}, 0, {128, 128, 128, 128}},
      {"Missing", PDF_Error_Syntax, 0, {}, 0, {}},
      {"PatBad", PDF_Error_UnsupportedColourSpace, 0, {}, 0, {}},
  };
  for (const Case &c : cases) {
    PDFColorRecord colour;
    memset(&colour, 0, sizeof colour);
    int err = PDFColor_setColorSpaceName(f.pdf, &colour, nameId(f.pdf, c.name));
    EXPECT_EQ(err, c.err) << c.name;
    // After a refusal, expected or not, the record's contents are not looked at.
    if (err != 0 || c.err != 0) continue;
    EXPECT_EQ(colour.kind, c.kind) << c.name;
    std::vector<PDFObject> ops = numbers(c.operands);
    // numbers() makes floats, but a palette index is passed as an integer object, so 1.0 becomes
    // the integer 1 here.
    if (c.kind == PDFColor_Indexed)
      for (PDFObject &o : ops) o.kind = PDFObject_Number_int, o.value.i = (intptr_t)o.value.f;
    EXPECT_EQ(PDFColor_setColorFromOperands(f.pdf, &colour, (int32_t)ops.size(), ops.data()), c.setErr) << c.name;
    if (c.setErr != 0) continue;
    Rgba r = styleOf(f.pdf, colour);
    EXPECT_EQ(memcmp(r.v, c.rgba, 4), 0) << c.name << ": " << (int)r.v[0] << " " << (int)r.v[1] << " "
                                         << (int)r.v[2] << " " << (int)r.v[3];
  }
  // Patterns: a shading painted as its colour at 0.5, a tiling pattern as
  // half-transparent grey, another type refused.
  struct PatternCase {
    const char *name;
    int err;
    uint8_t rgba[4];
  } patterns[] = {{"Shade", 0, {127, 0, 127, 255}},
                  {"Tile", 0, {128, 128, 128, 128}},
                  {"Odd", PDF_Error_Syntax, {}},
                  {"Nothing", PDF_Error_Syntax, {}}};
  for (const PatternCase &p : patterns) {
    PDFColorRecord colour;
    memset(&colour, 0, sizeof colour);
    // The Pattern space is chosen first; which pattern is meant comes afterwards, as a name
    // operand in place of numbers.
    ASSERT_EQ(PDFColor_setColorSpaceName(f.pdf, &colour, PDFName_Pattern), 0);
    PDFObject op;
    memset(&op, 0, sizeof op);
    op.kind = PDFObject_Name;
    op.second = nameId(f.pdf, p.name);
    // Points at the literal in the table. That works because op is not freed afterwards, unlike
    // the name object in the loop below.
    op.value.p = (void *)p.name;
    EXPECT_EQ(PDFColor_setColorFromOperands(f.pdf, &colour, 1, &op), p.err) << p.name;
    if (p.err != 0) continue;
    Rgba r = styleOf(f.pdf, colour);
    EXPECT_EQ(memcmp(r.v, p.rgba, 4), 0) << p.name << ": " << (int)r.v[0] << " " << (int)r.v[1] << " "
                                         << (int)r.v[2] << " " << (int)r.v[3];
  }
  // A named space in an image dictionary is replaced by its definition.
  for (const char *text : {"Idx", "Missing"}) {
    PDFObject name;
    memset(&name, 0, sizeof name);
    name.kind = PDFObject_Name;
    name.second = nameId(f.pdf, text);
    // The text is a heap copy because the object owns what it holds: it is replaced in place on
    // success and released below, and a literal must not reach a free.
    name.value.p = Pal_Mem_malloc(strlen(text) + 1);
    memcpy(name.value.p, text, strlen(text) + 1);
    int err = PDFColor_resolveColorSpace(f.pdf, &name);
    // The first letter tells the two names apart. Idx must turn into the array that defines it,
    // while a name that is not found gives an error and leaves the object a name.
    EXPECT_EQ(err, text[0] == 'I' ? 0 : PDF_Error_Syntax) << text;
    EXPECT_EQ(name.kind, text[0] == 'I' ? PDFObject_Array : PDFObject_Name) << text;
    // Runs after both outcomes and releases what the object holds by then, the array or the
    // original name. The object itself is on the stack.
    PDFObject_freeNotTopDeep(&name, 1);
  }
  // Drops the pushed resources while the file is still open; f closes it on leaving the scope.
  PDFResource_Clear(f.pdf);
}

// A sampled function's stream is decoded once: later evaluations (of the
// same function, in colours painted with it) give the values a fresh decode
// gives. At most 16 functions and 1 MiB of samples are kept; a larger one is
// decoded each time, and closing the file frees what was kept.
TEST(PdfFunctions, SampledFunctionsKeepTheirSamplesAndTheirValues) {
  std::string rgb;
  // Eight RGB samples whose three components differ, from 0, 255, 0 to 210, 45, 49. All values fit
  // a byte, and a wrong sample or swapped components would show in the colour.
  for (int i = 0; i < 8; i++) rgb += std::string({(char)(i * 30), (char)(255 - i * 30), (char)(i * 7)});
  // Numbering again starts at 2: the resources, the tint function 3, then function k at 4 + k, and
  // the large one at 21.
  std::vector<std::string> objects = {
      "<< /ColorSpace << /Sep [/Separation /Spot /DeviceRGB 3 0 R] >> >>", // 2
      stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [8] /BitsPerSample 8", rgb), // 3
  };
  // 4..20: seventeen one-output functions, function k giving k / 255.
  for (int k = 0; k < 17; k++)
    objects.push_back(stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                             std::string(2, (char)k)));
  // 21: more samples than are kept (1.2 MB of 8-bit samples).
  std::string big(1200000, '\0');
  // The pattern repeats after 251 samples, not after a power of two, so a read that is off by 256
  // or 1024 samples gives a different value.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i % 251);
  objects.push_back(stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1200000] /BitsPerSample 8", big));
  OpenPdf f(objects);
  ASSERT_EQ(PDFResource_Push(f.pdf, f.object(2)), 0);
  PDFColorRecord colour;
  memset(&colour, 0, sizeof colour);
  ASSERT_EQ(PDFColor_setColorSpaceName(f.pdf, &colour, nameId(f.pdf, "Sep")), 0);
  ASSERT_EQ(colour.kind, PDFColor_Separation);
  // Each tint paints the sample below it; decoded once, kept for the rest.
  std::vector<Rgba> first;
  // Pass 0 decodes the samples and records the colours, pass 1 repeats them from what was kept,
  // and pass 2 starts after the cache was cleared and so has to decode again.
  for (int pass = 0; pass < 3; pass++) {
    if (pass == 2) PDFFunction_clearCache(f.pdf);
    for (int t = 0; t <= 20; t++) {
      float tint = t / 20.0f;
      PDFColor_setColorFromFloats(&colour, 1, &tint);
      Rgba r = styleOf(f.pdf, colour);
      // The tint is mapped to 0..7 and cut to the sample below. For t = 10 the tint 0.5 gives 3.5,
      // so sample 3 is expected: 90, 165, 21.
      int sample = (int)(tint * 7);
      if (pass == 0) {
        EXPECT_EQ(r.v[0], sample * 30) << t;
        EXPECT_EQ(r.v[1], 255 - sample * 30) << t;
        EXPECT_EQ(r.v[2], sample * 7) << t;
        first.push_back(r);
      } else {
        EXPECT_EQ(memcmp(r.v, first[(size_t)t].v, 4), 0) << "pass " << pass << " tint " << t;
      }
    }
    size_t bytes = 0;
    // One function is kept after each pass, including the last, where it was dropped and decoded
    // anew. Its size is 8 samples of 3 bytes, 24 bytes.
    EXPECT_EQ(PDFFunction_cachedSamples(f.pdf, &bytes), 1) << pass;
    EXPECT_EQ(bytes, rgb.size()) << pass;
  }
  // Seventeen functions: sixteen kept, each value right whether kept or not.
  for (int round = 0; round < 2; round++)
    for (int k = 0; k < 17; k++) {
      // Both samples of function k equal k, so the input 0.5 gives k / 255 whichever sample is
      // taken. The second round meets functions that were kept as well as ones that were not.
      Evaluated e = evaluate(f.pdf, f.object(4 + k), {0.5f});
      ASSERT_EQ(e.err, 0) << k;
      ASSERT_EQ(e.out.size(), 1u);
      EXPECT_NEAR(e.out[0], k / 255.0f, 1e-6) << k;
    }
  // The tint function from above and these seventeen make eighteen candidates, yet the count stops
  // at the limit of 16. The byte total is optional and may be null.
  EXPECT_EQ(PDFFunction_cachedSamples(f.pdf, nullptr), 16);
  // The large one is right and not kept; nothing kept goes beyond 1 MiB.
  for (int i : {0, 1000, 1199999}) {
    // The domain [0, 1] is spread over samples 0 to 1199999, so dividing by 1199999 addresses
    // sample i. For i = 1000 the expected byte is 1000 % 251 = 247.
    Evaluated e = evaluate(f.pdf, f.object(21), {i / 1199999.0f});
    ASSERT_EQ(e.err, 0);
    ASSERT_EQ(e.out.size(), 1u);
    EXPECT_NEAR(e.out[0], (i % 251) / 255.0f, 1e-6) << i;
  }
  size_t bytes = 0;
  // The count is the same as before the large function was evaluated.
  EXPECT_EQ(PDFFunction_cachedSamples(f.pdf, &bytes), 16);
  EXPECT_LE(bytes, (size_t)1024 * 1024);
  PDFResource_Pop(f.pdf);
}

// ---- image parameters ----

// The parameter record of an image stream, built as the image reader
// builds it, with the codec the chain stopped at.
struct Params {
  // Owned by this struct and released in the destructor.
  PDFImageMeta *record = nullptr;
  int codec = -1;
  int err = 0;
  Params(PDFFile *pdf, PDFObject *image, int32_t colour = 0) {
    // Zeroed, because metadata_build is skipped when filter_create fails and the destructor still
    // hands the record on for release.
    record = (PDFImageMeta *)Pal_Mem_calloc(1, sizeof(PDFImageMeta));
    PDFFilterChain *chain = nullptr;
    PDFStreamItem item;
    // Walks the filters as far as the image codec, which it reports in codec, and leaves the
    // decode parameters in record->merged. metadata_build works on that same record, so it has to
    // come second.
    err = filter_create(pdf, pdf->scanner, 1, image, nullptr, 0, &item, &chain, &codec, &record->merged);
    // The chain is dropped on success and failure alike; what is needed from it is already in
    // codec and the record.
    filter_destroy(chain);
    if (err == 0) err = metadata_build(pdf, image, colour, record);
  }
  // Key 0 asks for no value; it is the call that releases the record, so a Params must not be
  // copied.
  ~Params() { meta_generic(record, 0, nullptr, nullptr, codec); }
  // {type, value} of a 32-bit key.
  std::pair<int, int32_t> ask(int key) {
    // The starting values -2 and -7 match no expected answer, so an output the call did not write
    // shows up in the comparison. A type of -1 means the key has no value, 0 a plain yes without
    // data, and 4 a four-byte value.
    int type = -2;
    int32_t v = -7;
    // Meant for keys whose value fits in 32 bits. The decode array, the colour key and the palette
    // are longer, so the tests ask for them directly with buffers of their own.
    int e = meta_generic(record, key, &v, &type, codec);
    EXPECT_EQ(e, 0) << key;
    return {type, v};
  }
};

TEST(PdfImages, CodecsAndParameters) {
  // The images are objects 2 to 8 in this order, and 9 holds the resources. The stream data is
  // mostly dummy text, so the parameters have to come from the dictionaries.
  OpenPdf f({
      stream("/Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", "jpg"),
      stream("/Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray"
             " /Filter [/ASCIIHexDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]",
             "414243>"),
      stream("/Subtype /Image /Width 10 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode"
             " /DecodeParms << /Predictor 15 /Columns 10 >>",
             "zz"),
      stream("/Subtype /Image /W 3 /H 5 /BPC 1 /ImageMask true /Decode [1 0] /Filter /CCITTFaxDecode"
             " /DecodeParms << /K -1 /Columns 3 /BlackIs1 true >>",
             "fax"),
      stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /CS0 /Mask [1 3]", "abcd"),
      stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [1 1 1] >>]",
             "abcd"),
      stream("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1]",
             "abcd"),
      "<< /ColorSpace << /CS0 [/Indexed /DeviceCMYK 1 <00000000FF000000>] >> >>", // 9: resources
  });
  // Needed for object 6, whose colour space /CS0 is defined in these resources.
  ASSERT_EQ(PDFResource_Push(f.pdf, f.object(9)), 0);
  {
    Params p(f.pdf, f.object(2));
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.codec, PDFImageCodec_Jpeg);
    EXPECT_EQ(p.ask(7).first, -1); // not raw
    EXPECT_EQ(p.ask(1), std::make_pair(4, 4));
    // Key 29 is the colour model: 0 for none, 1 grey, 2 RGB, 3 indexed, 4 CMYK. Key 30 is the
    // number of components per pixel.
    EXPECT_EQ(p.ask(29), std::make_pair(4, 2));
    EXPECT_EQ(p.ask(30), std::make_pair(4, 3));
    EXPECT_EQ(p.ask(5), std::make_pair(4, 72));
    EXPECT_EQ(p.ask(20), std::make_pair(4, 0)); // no /ImageMask: 0, size 4
    EXPECT_EQ(p.ask(22).first, -1);             // no /EarlyChange
    EXPECT_EQ(p.ask(3).first, -1);              // no mask
  }
  {
    // The hex stage decodes here; the JPEG parameters are merged first.
    Params p(f.pdf, f.object(3));
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.codec, PDFImageCodec_Jpeg);
    PDFObject *v = nullptr;
    // The parameter array pairs null with the hex filter and the dictionary with DCTDecode.
    // Finding ColorTransform in merged shows that the entry belonging to the second filter was
    // used.
    PDFLookup_Dictionary(nullptr, nameId(f.pdf, "ColorTransform"), p.record->merged, &v);
    ASSERT_NE(v, nullptr);
  }
  {
    Params p(f.pdf, f.object(4));
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.codec, PDFImageCodec_Flate); // left to the decoder with its predictor
    EXPECT_EQ(p.ask(9).first, 0);
    EXPECT_EQ(p.ask(23), std::make_pair(4, 15));
  }
  {
    Params p(f.pdf, f.object(5));
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.codec, PDFImageCodec_Fax);
    EXPECT_EQ(p.ask(6).first, 0);
    // This dictionary uses the short keys /W, /H and /BPC, which must be understood like the long
    // ones.
    EXPECT_EQ(p.ask(1), std::make_pair(4, 3));
    EXPECT_EQ(p.ask(2), std::make_pair(4, 5));
    EXPECT_EQ(p.ask(20), std::make_pair(4, 1));
    EXPECT_EQ(p.ask(32), std::make_pair(4, -1));
    EXPECT_EQ(p.ask(36), std::make_pair(4, 1));
    EXPECT_EQ(p.ask(35), std::make_pair(4, 1)); // /EndOfBlock defaults to true
    EXPECT_EQ(p.ask(29), std::make_pair(4, 0)); // no colour space
    EXPECT_EQ(p.ask(30), std::make_pair(4, 1));
    // Starts at -1 because the expected values are 1 and 0, so either element left unwritten is
    // noticed.
    float decode[2] = {-1, -1};
    int type = 0;
    EXPECT_EQ(meta_generic(p.record, 16, decode, &type, p.codec), 0);
    // For values longer than four bytes the type is their size: 8 for two floats here, 6 for the
    // palette further down.
    EXPECT_EQ(type, 8);
    EXPECT_EQ(decode[0], 1);
    EXPECT_EQ(decode[1], 0);
  }
  {
    // The painting colour is passed with red in the low byte, so 0x0000FF is red and comes back as
    // 0xFF0000 with red in the high byte.
    Params p(f.pdf, f.object(6), 0x0000FF);
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.codec, PDFImageCodec_Raw);
    EXPECT_EQ(p.ask(7).first, 0);
    EXPECT_EQ(p.ask(15), std::make_pair(4, 0xFF0000)); // red, as the decoder reads it
    EXPECT_EQ(p.ask(29), std::make_pair(4, 3));
    int32_t key[2] = {0, 0};
    int type = 0;
    EXPECT_EQ(meta_generic(p.record, 18, key, &type, p.codec), 0);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(key[1], 3);
    // An Indexed palette over CMYK with exactly 4 bytes per entry.
    uint8_t palette[6] = {1, 1, 1, 1, 1, 1};
    // With a null buffer the call gives just the size, two entries of three RGB bytes, so a caller
    // can allocate before asking again. The entries are then converted from CMYK: 00000000 becomes
    // white and FF000000 cyan.
    EXPECT_EQ(meta_generic(p.record, 31, nullptr, &type, p.codec), 0);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(meta_generic(p.record, 31, palette, &type, p.codec), 0);
    const uint8_t want[6] = {255, 255, 255, 0, 255, 255};
    EXPECT_EQ(memcmp(palette, want, 6), 0);
  }
  {
    Params p(f.pdf, f.object(7));
    ASSERT_EQ(p.err, 0);
    int type = 0;
    int32_t v = 0;
    // The record is built without an error for a Lab image; the refusal comes when its colour
    // model is asked for.
    EXPECT_EQ(meta_generic(p.record, 29, &v, &type, p.codec), PDF_Error_UnsupportedColourSpace);
  }
  {
    Params p(f.pdf, f.object(8));
    ASSERT_EQ(p.err, 0);
    uint32_t colours[2] = {0, 0};
    int type = 0;
    // As with Lab, building succeeds and the five-number /Decode is refused on asking. The type is
    // then -1, as for a key without a value.
    EXPECT_EQ(meta_generic(p.record, 17, colours, &type, p.codec), PDF_Error_Syntax); // an odd count
    EXPECT_EQ(type, -1);
  }
  PDFResource_Clear(f.pdf);
}

// ---- 32-bit row converters ----

uint16_t narrow(uint32_t p) {
  // Packs a pixel with red in the low byte into 5-6-5 bits with red on top. 0x3366CC has red 204,
  // green 102 and blue 51, which shrink to 25, 25 and 6 and give 0xCB26.
  int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
  return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

TEST(PdfImageRows, ThirtyTwoBitMembersNarrowToTheirTwins) {
  // A 16-bit converter with its 32-bit counterpart and the number of sample bytes per pixel they
  // read.
  struct Pair {
    const char *name;
    PDFI_RowFn f16;
    PDFI_RowFn32 f32;
    int components;
  };
  const Pair pairs[] = {
      {"gray", PDFI_gray_565, PDFI_gray_888, 1},         {"rgb", PDFI_rgb_565, PDFI_rgb_888, 3},
      {"cmyk", PDFI_cmyk_565, PDFI_cmyk_888, 4},         {"gray_S", PDFI_gray_S_565, PDFI_gray_S_888, 1},
      {"rgb_S", PDFI_rgb_S_565, PDFI_rgb_S_888, 3},      {"cmyk_S", PDFI_cmyk_S_565, PDFI_cmyk_S_888, 4},
      {"gray_D", PDFI_gray_D_565, PDFI_gray_D_888, 1},   {"rgb_D", PDFI_rgb_D_565, PDFI_rgb_D_888, 3},
      {"cmyk_D", PDFI_cmyk_D_565, PDFI_cmyk_D_888, 4},   {"gray_CD", PDFI_gray_CD_565, PDFI_gray_CD_888, 1},
      {"rgb_CD", PDFI_rgb_CD_565, PDFI_rgb_CD_888, 3},   {"cmyk_CD", PDFI_cmyk_CD_565, PDFI_cmyk_CD_888, 4},
      {"palette", PDFI_palettefn_565, PDFI_palettefn_888, 1}, {"mask", PDFI_mask_565, PDFI_mask_888, 1},
      {"imagemask1", PDFI_imagemask1_16bit, PDFI_imagemask1_32bit, 1},
      {"imagemask0", PDFI_imagemask0_16bit, PDFI_imagemask0_32bit, 1},
  };
  // The fixed seed makes each run use the same samples, so a reported round and x can be
  // reproduced.
  std::mt19937 random(7);
  // An odd width just above 256 leaves a remainder for any loop that handles pixels in groups of
  // two, four or more.
  const int width = 257;
  for (const Pair &p : pairs)
    for (int round = 0; round < 20; round++) {
      std::vector<uint8_t> samples((size_t)width * p.components);
      // The first ten rounds use full bytes, the last ten just 0 and 1, as unpacked one-bit
      // samples have.
      for (uint8_t &s : samples) s = (uint8_t)(random() % (round < 10 ? 256 : 2));
      float decode[8];
      for (int i = 0; i < 8; i += 2) {
        // The decode array holds an offset and a scale per component. Even rounds use offset 0 and
        // a whole scale of 0 to 3; odd rounds use offsets from -128 to 127.5 and fractional scales
        // from -3 to 2.99, so levels below 0 and above 255 occur too.
        decode[i] = (float)((int)(random() % 512) - 256) * (round % 2 ? 0.5f : 0);
        decode[i + 1] = round % 2 ? (float)((int)(random() % 600) - 300) / 100.0f : (float)(random() % 4);
      }
      // A low and high bound per component, enough for the four of CMYK; converters with fewer
      // components use the first pairs.
      int32_t key[8] = {10, 100, 0, 255, 20, 200, 0, 128};
      // Five entries, while the samples run up to 255, so the palette pair is also driven past its
      // end.
      uint8_t palette[3 * 5] = {1, 2, 3, 40, 50, 60, 200, 100, 0, 255, 255, 255, 9, 8, 7};
      std::vector<uint16_t> out16(width);
      std::vector<uint32_t> out32(width);
      // Both alpha rows start at 9. A converter that writes no alpha leaves 9 in each, so the rows
      // still agree and its pixels count as opaque in the comparison below.
      std::vector<uint8_t> a16(width, 9), a32(width, 9);
      // The 16-bit side gets the painting value already narrowed, so that stencil pixels can be
      // compared like the others.
      p.f16(samples.data(), out16.data(), a16.data(), width, decode, key, narrow(0x3366CC), palette, 5);
      p.f32(samples.data(), out32.data(), a32.data(), width, decode, key, 0x3366CC, palette, 5);
      for (int x = 0; x < width; x++) {
        // Where the 32-bit alpha is 0 the pixel may hold a marker, and narrowing its bits would
        // not give the 16-bit marker, so the two markers are translated by name. Any other value
        // there becomes 1, which differs from both.
        uint16_t want = out16[x];
        // Transparent and unpainted pixels carry a marker value of their own.
        uint16_t got = a32[x] != 0                              ? narrow(out32[x])
                       : out32[x] == PDFI_TransparentColour32 ? (uint16_t)PDFI_TransparentColour
                       : out32[x] == PDFI_Unpainted32         ? (uint16_t)0xFFFF
                                                              : (uint16_t)1;
        ASSERT_EQ(got, want) << p.name << " round " << round << " x " << x;
        ASSERT_EQ(a32[x], a16[x]) << p.name << " x " << x;
      }
    }
}

TEST(PdfImageRows, EdgeCases) {
  uint32_t out[4];
  uint8_t alpha[4];
  // A decoded level of 300 is white; the alpha row may be left out.
  const uint8_t gray[1] = {200};
  // Offset 0 and scale 1.5: 200 * 1.5 = 300, which has to be limited to 255 and not wrapped to 44.
  const float scale15[2] = {0, 1.5f};
  PDFI_gray_D_888(gray, out, nullptr, 1, scale15, nullptr, 0, nullptr, 0);
  EXPECT_EQ(out[0], 0xFFFFFFu);
  // 1-bit samples with a whole-number scale of 255: black and white.
  const uint8_t bits[2] = {0, 1};
  const float scale255[2] = {0, 255};
  PDFI_gray_S_888(bits, out, alpha, 2, scale255, nullptr, 0, nullptr, 0);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0xFFFFFFu);
  // Colour key: every component in its range is transparent.
  const uint8_t rgb[6] = {15, 100, 100, 25, 100, 100};
  // Bounds per component. The first pixel's red 15 lies in 10..20 and its other components in
  // 0..255, so it is transparent. The second has red 25, and that one component outside its range
  // is enough to keep it opaque.
  const int32_t key[6] = {10, 20, 0, 255, 0, 255};
  const float identity[6] = {0, 1, 0, 1, 0, 1};
  PDFI_rgb_CD_888(rgb, out, alpha, 2, identity, key, 0, nullptr, 0);
  EXPECT_EQ(out[0], (uint32_t)PDFI_TransparentColour32);
  EXPECT_EQ(alpha[0], 0);
  EXPECT_EQ(out[1], 0x646419u); // 25 | 100 << 8 | 100 << 16
  EXPECT_EQ(alpha[1], 255);
  // An index past the palette takes its last entry.
  const uint8_t index[1] = {7};
  // Four entries, so index 7 falls back to entry 3: 30 | 40 << 8 | 50 << 16 = 0x32281E.
  const uint8_t palette[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 30, 40, 50};
  PDFI_palettefn_888(index, out, nullptr, 1, nullptr, nullptr, 0, palette, 4);
  EXPECT_EQ(out[0], 0x32281Eu);
  // A stencil's zero samples take the painting value.
  const uint8_t stencil[2] = {0, 1};
  // Sample 0 is painted with alpha 255; sample 1 stays unpainted with alpha 0.
  PDFI_imagemask1_32bit(stencil, out, alpha, 2, nullptr, nullptr, 0x0000FF, nullptr, 0);
  EXPECT_EQ(out[0], 0x0000FFu);
  EXPECT_EQ(alpha[0], 255);
  EXPECT_EQ(alpha[1], 0);
}

} // namespace

namespace {

// One row of the pdfimages table. object is -1 for an image without an object number of its own.
struct ListedImage {
  std::string type, colour, encoding;
  int width, height, components, bits, object;
};

// pdfimages' list of a file.
std::vector<ListedImage> pdfimagesOf(const std::string &path) {
  std::vector<ListedImage> out;
  // The quotes keep a path with spaces in one piece for the shell. If the command cannot be
  // started the list is empty, which the caller treats like a file without images.
  FILE *p = popen(("pdfimages -list '" + path + "' 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char line[512];
  int n = 0;
  while (fgets(line, sizeof line, p) != nullptr) {
    // The first two lines are the column titles and the rule under them.
    if (++n <= 2) continue;
    // The buffer sizes are the scan widths below plus one byte for the terminator, 31 + 1 and 7 +
    // 1.
    char type[32], colour[32], encoding[32], interp[8], object[32];
    int page, num;
    ListedImage l;
    // All eleven fields must be read for a row to count; columns after the object number are
    // ignored.
    if (sscanf(line, "%d %d %31s %d %d %31s %d %d %31s %7s %31s", &page, &num, type, &l.width, &l.height, colour,
               &l.components, &l.bits, encoding, interp, object) != 11)
      continue;
    l.type = type;
    l.colour = colour;
    l.encoding = encoding;
    // Inline images are listed with a bracketed word in place of an object number.
    l.object = object[0] == '[' ? -1 : atoi(object);
    out.push_back(l);
  }
  pclose(p);
  return out;
}

TEST(PdfCorpus, ImageParametersAgreeWithPdfimages) {
  std::string dir = corpusDir();
  // Needs both a folder of sample files and the pdfimages tool, and is skipped, not failed,
  // without either.
  if (dir.empty() || system("pdfimages -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no corpus or pdfimages";
  int compared = 0;
  for (auto &e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".pdf") continue;
    std::vector<ListedImage> listed = pdfimagesOf(e.path().string());
    if (listed.empty()) continue;
    std::string bytes = readFile(e.path().string()), name = e.path().filename().string();
    PDFFile *pdf = nullptr;
    // A file that does not open is passed over, so this test says nothing about opening.
    if (openBytes(bytes, &pdf) != 0) continue;
    for (size_t i = 0; i < listed.size(); i++) {
      const ListedImage &l = listed[i];
      // Soft masks and other mask rows are not examined on their own; a soft mask is checked
      // through the image listed before it.
      if (l.type != "image" && l.type != "stencil") continue;
      if (l.object < 0) continue; // inline images come with their content stream
      int err = 0;
      PDFObject *image = resolve(pdf, l.object, &err);
      ASSERT_NE(image, nullptr) << name << " " << l.object;
      Params p(pdf, image);
      ASSERT_EQ(p.err, 0) << name << " " << l.object;
      const char *where = name.c_str();
      EXPECT_EQ(p.ask(1).second, l.width) << where << " " << l.object;
      EXPECT_EQ(p.ask(2).second, l.height) << where << " " << l.object;
      // The bit depth is compared when the record has one; otherwise nothing is checked for it.
      if (p.ask(27).first == 4) {
        EXPECT_EQ(p.ask(27).second, l.bits) << where << " " << l.object;
      }
      // Encodings with a codec of their own must match exactly. Any other leaves -1, and the
      // branch below then accepts raw, Flate, LZW or run-length data.
      int expectedCodec = l.encoding == "jpeg" ? PDFImageCodec_Jpeg : l.encoding == "ccitt" ? PDFImageCodec_Fax
                          : l.encoding == "jbig2" ? PDFImageCodec_Jbig : l.encoding == "jpx" ? PDFImageCodec_Jpx : -1;
      if (expectedCodec >= 0) {
        EXPECT_EQ(p.codec, expectedCodec) << where << " " << l.object;
      } else {
        EXPECT_TRUE(p.codec == PDFImageCodec_Raw || p.codec == PDFImageCodec_Flate || p.codec == PDFImageCodec_Lzw ||
                    p.codec == PDFImageCodec_Rle)
            << where << " " << l.object;
      }
      if (l.type == "stencil") {
        EXPECT_EQ(p.ask(20).second, 1) << where;
      }
      // Left out are JPX images, which may carry their colour space inside their own data, and
      // stencils, which have none.
      if (l.encoding != "jpx" && l.type == "image") {
        int model = l.colour == "gray" ? 1 : l.colour == "rgb" ? 2 : l.colour == "index" ? 3 : l.colour == "cmyk" ? 4 : 0;
        // An ICC space is judged by its component count: 1 is grey, 3 is RGB and anything else is
        // taken as CMYK.
        if (l.colour == "icc") model = l.components == 1 ? 1 : l.components == 3 ? 2 : 4;
        EXPECT_EQ(p.ask(29).second, model) << where << " " << l.object << " " << l.colour;
        // An indexed image has one index per pixel, whatever number of components is listed for
        // it.
        EXPECT_EQ(p.ask(30).second, l.colour == "index" ? 1 : l.components) << where << " " << l.object;
      }
      // A soft mask is listed next: the record carries it with its size.
      if (i + 1 < listed.size() && listed[i + 1].type == "smask") {
        EXPECT_EQ(p.ask(3).second, listed[i + 1].width) << where << " " << l.object;
        EXPECT_EQ(p.ask(4).second, listed[i + 1].height) << where << " " << l.object;
      }
      compared++;
    }
    PDFFile_Close(pdf, nullptr);
  }
  printf("images compared: %d\n", compared);
  // A folder in which nothing could be compared fails the test, so it cannot pass without having
  // checked an image.
  EXPECT_GT(compared, 0);
}

} // namespace
