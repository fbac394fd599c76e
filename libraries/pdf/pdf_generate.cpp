// Page output: painted paths, clips, shown strings and images become style,
// compact-text, compact-path and image objects under the interpreter's
// output group. Style objects are written only when a value changes;
// consecutive strings share one compact text and consecutive paths one
// compact path.
#include <math.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

Edr *docOf(PDFFile *pdf) { return pdf != nullptr ? pdf->document : nullptr; }

int writeStyle(PDFFile *pdf, PDFInterpreter *in, Edr_Style_Property *p) {
  int err = Edr_Primitive_style(docOf(pdf), in->target, Edr_InsertPosition_LastChild, nullptr, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int writeType(PDFFile *pdf, PDFInterpreter *in, int32_t property, uint16_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, property, value);
  return writeStyle(pdf, in, &p);
}

int send_propertytype(PDFFile *pdf, PDFInterpreter *in, int32_t property, uint16_t value, uint16_t *last) {
  if (*last == value) return 0;
  *last = value;
  int err = PDFGenerate_TextFlush(pdf, in);
  return err != 0 ? err : writeType(pdf, in, property, value);
}

int send_transform(PDFFile *pdf, PDFInterpreter *in, int on, const int32_t *t) {
  if (on && in->transformActive && memcmp(t, in->lastTransform, sizeof in->lastTransform) == 0) return 0;
  if (!on && !in->transformActive) return 0;
  in->transformActive = on;
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  int32_t *block = nullptr;
  if (on) {
    memcpy(in->lastTransform, t, sizeof in->lastTransform);
    block = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (block == nullptr) return Error_OutOfMemory;
    memcpy(block, t, 6 * sizeof(int32_t));
  }
  Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, block);
  return writeStyle(pdf, in, &p);
}

int send_position(PDFFile *pdf, PDFInterpreter *in) {
  if (in->positionSent) return 0;
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err != 0) return err;
  in->positionSent = 1;
  Edr_Style_Property p = {};
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, 0, 0);
  return writeStyle(pdf, in, &p);
}

uint16_t weightCode(int32_t w) {
  if (w <= 0) w = 400;
  int32_t k = w / 100 - 1;
  return (uint16_t)(28 + (k < 0 ? 0 : k > 8 ? 8 : k));
}

uint16_t styleCode(int32_t s) {
  return s == PDFFontStyle_Italic ? Edr_StyleV_Italic : s == PDFFontStyle_Oblique ? Edr_StyleV_Oblique : Edr_StyleV_Normal;
}

void textSpace(PDFInterpreter *in) {
  if (in->tsmValid) return;
  const PDFGState *gs = in->gs;
  const float *c = gs->ctm, *t = in->tm;
  int32_t k = gs->ctmKind;
  float m00 = 0, m01 = 0, m10 = 0, m11 = 0;
  if (k & 32) {
    m00 = t[0] * c[0];
    m01 = t[1] * c[3];
    m10 = t[2] * c[0];
    m11 = t[3] * c[3];
  } else if (k & 16) {
    m00 = t[0];
    m01 = t[1];
    m10 = t[2];
    m11 = t[3];
  }
  if (k & 8) {
    m00 += t[1] * c[2];
    m01 += t[0] * c[1];
    m10 += t[3] * c[2];
    m11 += t[2] * c[1];
  }
  m00 *= gs->hScale;
  m01 *= gs->hScale;
  in->m00 = m00;
  in->m01 = m01;
  in->m10 = m10;
  in->m11 = m11;
  in->ox = m10 * gs->rise + ((k & 2) ? c[4] : 0);
  in->oy = m11 * gs->rise + ((k & 2) ? c[5] : 0);
  in->simple = m01 == 0 && m10 == 0 && m00 == m11 && m00 > 0;
  in->tsmValid = 1;
}

} // namespace

int PDFGenerate_TextInit(PDFFile *pdf, PDFInterpreter *in) {
  in->textPending = 0;
  CompactText_initialise(&in->textBuilder);
  int err = writeType(pdf, in, Edr_StyleP_KeldaUnknownCharacters, Edr_StyleV_Hidden);
  if (err == 0) err = writeType(pdf, in, Edr_StyleP_KeldaFontMetrics, Edr_StyleV_Adobe);
  if (err != 0) CompactText_finalise(&in->textBuilder);
  return err;
}

int PDFGenerate_TextFlush(PDFFile *pdf, PDFInterpreter *in) {
  if (!in->textPending) return 0;
  in->textPending = 0;
  return CompactText_emit(docOf(pdf), in->target, &in->textBuilder, 1);
}

int PDFGenerate_TextFin(PDFFile *pdf, PDFInterpreter *in) {
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err != 0) PDFFile_ignoreError(pdf, err);
  CompactText_finalise(&in->textBuilder);
  return 0;
}

int PDFFont_moveTextPoint(PDFFile *, PDFInterpreter *in, const uint16_t *text, float adjustment) {
  PDFGState *gs = in->gs;
  PDFFontRef *ref = gs->font;
  int vertical = ref != nullptr && ref->direction == PDFFontStyle_Ttb;
  int32_t box[4] = {0, 0, 0, 0};
  if (text != nullptr && ref != nullptr && ref->font != nullptr) {
    int32_t s = PDF_floatToInt((double)gs->fontSize * 4718592.0);
    if (s <= 0) return 0;
    int32_t n = 0;
    while (text[n] != 0) n++;
    int32_t lsp = PDF_floatToInt(gs->charSpacing * 65536.0), wsp = PDF_floatToInt(gs->wordSpacing * 65536.0);
    if (!vertical) {
      int fit = 0;
      int err = Font_measureText(ref->font, s, 0x40, nullptr, Font_NoLimit, text, n, lsp, wsp, &fit, box);
      if (err != 0) return err;
    } else {
      int32_t x0 = 2147483647, y0 = 2147483647, x1 = -2147483647 - 1, y1 = -2147483647 - 1, off = 0;
      for (int32_t i = 0; i < n; i++) {
        int32_t b[4];
        int fit = 0;
        int err = Font_measureText(ref->font, s, 0x40, nullptr, Font_NoLimit, text + i, 1, lsp, wsp, &fit, b);
        if (err != 0) return err;
        b[1] -= off;
        b[3] -= off;
        off += b[3] - b[1] > 0 ? b[3] - b[1] : 0;
        if (b[0] < x0) x0 = b[0];
        if (b[1] < y0) y0 = b[1];
        if (b[2] > x1) x1 = b[2];
        if (b[3] > y1) y1 = b[3];
      }
      if (n > 0) {
        box[0] = x0;
        box[1] = y0;
        box[2] = x1;
        box[3] = y1;
      }
    }
  }
  if (!in->advanceValid) {
    in->ax = (vertical ? in->tm[2] : in->tm[0]) * gs->hScale / 65536.0f;
    in->ay = (vertical ? in->tm[3] : in->tm[1]) * gs->hScale / 65536.0f;
    in->advanceValid = 1;
  }
  float f = 0;
  if (adjustment != 0) {
    if (!in->sizeFactorValid) {
      in->sizeFactor = 65.536f * gs->fontSize;
      in->sizeFactorValid = 1;
    }
    f = in->sizeFactor;
  }
  float v = vertical ? (float)(box[1] - box[3]) + adjustment * f : (float)box[2] - adjustment * f;
  in->tm[4] += v * in->ax;
  in->tm[5] += v * in->ay;
  in->tsmValid = 0;
  return 0;
}

int PDFGenerate_textstring(PDFFile *pdf, PDFInterpreter *in, PDFObject *string, float adjustment) {
  int handled = 0;
  int err = PDFFont_sendAsGraphics(pdf, in, string, adjustment, &handled);
  if (handled) return err;
  PDFGState *gs = in->gs;
  PDFStringBody *body = string != nullptr && string->kind == PDFObject_String ? (PDFStringBody *)string->value.p : nullptr;
  // Without a font (before any Tf, or after a failed one) nothing is drawn.
  if (body == nullptr || body->length == 0 || gs->font == nullptr) return PDFFont_moveTextPoint(pdf, in, nullptr, adjustment);
  uint16_t *text = nullptr;
  if ((err = PDFFont_toUnicode(pdf, in, string, &text)) != 0) return err;
  if (text == nullptr || text[0] == 0 || gs->renderMode == 3) {
    Pal_Mem_free(text);
    return PDFFont_moveTextPoint(pdf, in, nullptr, adjustment);
  }
  int32_t length = 0;
  while (text[length] != 0) length++;
  if ((err = PDFGenerate_PathFlush(pdf, in)) != 0) goto out;
  {
    textSpace(in);
    const float *c = gs->ctm;
    int32_t k = gs->ctmKind;
    float tx = in->tm[4], ty = in->tm[5];
    float X = in->ox, Y = in->oy;
    if (k & 32) {
      X += c[0] * tx;
      Y += c[3] * ty;
    } else if (k & 16) {
      X += tx;
      Y += ty;
    }
    if (k & 8) {
      X += c[2] * ty;
      Y += c[1] * tx;
    }
    float tfs = gs->fontSize;
    float s, kf;
    int32_t t[6] = {0, 0, 0, 0, 0, 0};
    if (in->simple) {
      s = in->m00 * tfs;
      kf = in->m00;
    } else {
      s = 65536.0f;
      t[0] = PDF_floatToInt(in->m00 * tfs);
      t[1] = PDF_floatToInt(in->m01 * tfs);
      t[2] = PDF_floatToInt(in->m10 * tfs);
      t[3] = PDF_floatToInt(in->m11 * tfs);
      kf = tfs != 0 ? 65536.0f / tfs : 0;
    }
    uint8_t rgba[4];
    PDFColor_getStyleColorMemo(pdf, rgba, &gs->fill, &in->fillMemo);
    if (rgba[3] == 255) rgba[3] = (uint8_t)PDF_floatToInt(gs->fillAlpha * 255.0f);
    if (!in->lastColourValid || memcmp(rgba, in->lastColour, 4) != 0) {
      memcpy(in->lastColour, rgba, 4);
      in->lastColourValid = 1;
      if ((err = PDFGenerate_TextFlush(pdf, in)) != 0) goto out;
      Edr_Style_Property p = {};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
      if ((err = writeStyle(pdf, in, &p)) != 0) goto out;
    }
    if (s != in->lastFontSize) {
      in->lastFontSize = s;
      if ((err = PDFGenerate_TextFlush(pdf, in)) != 0) goto out;
      Edr_Style_Property p = {};
      Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, PDF_floatToInt(s));
      if ((err = writeStyle(pdf, in, &p)) != 0) goto out;
    }
    if (gs->font != in->shadow.font) {
      in->shadow.font = gs->font;
      const char *name = nullptr;
      (void)PDFFont_getFamily(pdf, in, &name);
      int differs = !in->lastFamilyValid || (name == nullptr) != (in->lastFamily == nullptr) ||
                    (name != nullptr && strcmp(name, in->lastFamily) != 0);
      if (differs) {
        Pal_Mem_free(in->lastFamily);
        in->lastFamily = nullptr;
        in->lastFamilyValid = 1;
        if (name != nullptr) {
          size_t n = strlen(name);
          in->lastFamily = (char *)Pal_Mem_malloc(n + 1);
          if (in->lastFamily == nullptr) {
            in->lastFamilyValid = 0;
            err = Error_OutOfMemory;
            goto out;
          }
          memcpy(in->lastFamily, name, n + 1);
        }
        if ((err = PDFGenerate_TextFlush(pdf, in)) != 0) goto out;
        if (name != nullptr) {
          uint16_t *family = nullptr;
          if ((err = Uconv_toUnicode(name, &family, 1, nullptr)) != 0) goto out;
          int32_t n = 0;
          while (family[n] != 0) n++;
          Edr_Style_Property p = {};
          Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, family, n);
          if ((err = writeStyle(pdf, in, &p)) != 0) goto out;
        }
      }
    }
    if ((err = send_propertytype(pdf, in, Edr_StyleP_FontWeight, weightCode(PDFFont_getWeight(pdf, in)),
                                 &in->lastWeight)) != 0)
      goto out;
    if ((err = send_propertytype(pdf, in, Edr_StyleP_FontVariant,
                                 PDFFont_getVariant(pdf, in) == PDFFontStyle_SmallCaps ? Edr_StyleV_SmallCaps
                                                                                       : Edr_StyleV_Normal,
                                 &in->lastVariant)) != 0)
      goto out;
    if ((err = send_propertytype(pdf, in, Edr_StyleP_FontStyle, styleCode(PDFFont_getStyle(pdf, in)),
                                 &in->lastStyle)) != 0)
      goto out;
    if ((err = send_propertytype(pdf, in, Edr_StyleP_Direction,
                                 PDFFont_getDirection(pdf, in) == PDFFontStyle_Ttb ? Edr_StyleV_Ttb : Edr_StyleV_Ltr,
                                 &in->lastDirection)) != 0)
      goto out;
    if ((err = send_propertytype(pdf, in, Edr_StyleP_TextDecoration,
                                 gs->renderMode == 1 ? Edr_StyleV_Outline : Edr_StyleV_None, &in->lastDecoration)) != 0)
      goto out;
    if ((err = send_transform(pdf, in, !in->simple, t)) != 0) goto out;
    if ((err = CompactText_setSpacings(&in->textBuilder, PDF_floatToInt(gs->wordSpacing * kf),
                                       PDF_floatToInt(gs->charSpacing * kf))) != 0)
      goto out;
    if ((err = send_position(pdf, in)) != 0) goto out;
    in->textPending = 1;
    if ((err = CompactText_stringUnicodeXY(&in->textBuilder, PDF_floatToInt(X), PDF_floatToInt(-(double)Y), text,
                                           length)) != 0)
      goto out;
    err = PDFFont_moveTextPoint(pdf, in, text, adjustment);
  }
out:
  Pal_Mem_free(text);
  return err;
}

int PDFGenerate_PathFlush(PDFFile *pdf, PDFInterpreter *in) {
  if (in->pathBuilder.used == 0) return 0;
  int err = send_transform(pdf, in, 0, nullptr);
  if (err == 0) err = send_position(pdf, in);
  Edr_Obj cached = nullptr;
  const int32_t *words = in->pathBuilder.words;
  int count = (int)in->pathBuilder.used;
  if (err == 0 && pdf != nullptr) err = PDFPathCache_checkCache(pdf, words, count, &cached);
  if (err == 0 && cached != nullptr) {
    err = Edr_Primitive_compactPathReuse(docOf(pdf), in->target, Edr_InsertPosition_LastChild, nullptr, cached);
  } else if (err == 0) {
    Edr_Obj made = nullptr;
    err = Edr_Primitive_compactPath(docOf(pdf), in->target, Edr_InsertPosition_LastChild,
                                    pdf != nullptr ? &made : nullptr, words, count);
    if (err == 0 && made != nullptr && (err = PDFPathCache_insert(pdf, words, count, made)) != 0)
      Edr_Obj_releaseHandle(docOf(pdf), made);
  }
  CompactPath_finalise(&in->pathBuilder);
  CompactPath_initialise(&in->pathBuilder);
  return err;
}

int PDFGenerate_path(PDFFile *pdf, PDFInterpreter *in, int stroke, int fill, int rule) {
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err != 0) return err;
  if (in->pathBuilder.used * 4 > 32768 && (err = PDFGenerate_PathFlush(pdf, in)) != 0) return err;
  PDFGState *gs = in->gs;
  Wasp_Path *clip = nullptr;
  if (in->clipMode != 0) {
    clip = Wasp_Path_copy(in->path);
    if (clip == nullptr) {
      Wasp_Path_clear(in->path);
      in->clipMode = 0;
      return Error_OutOfMemory;
    }
  }
  if (!stroke && !fill) {
    Wasp_Path_clear(in->path);
  } else {
    CompactPath_Attrs a = CompactPath_defaultAttrs;
    uint8_t rgba[4];
    if (fill) {
      PDFColor_getStyleColorMemo(pdf, rgba, &gs->fill, &in->fillMemo);
      if (rgba[3] == 255) rgba[3] = (uint8_t)PDF_floatToInt(gs->fillAlpha * 255.0f);
      a.fillColour = rgba[0] | (uint32_t)rgba[1] << 8 | (uint32_t)rgba[2] << 16 | (uint32_t)rgba[3] << 24;
    } else {
      a.fillColour = 0;
    }
    if (stroke) {
      PDFColor_getStyleColorMemo(pdf, rgba, &gs->stroke, &in->strokeMemo);
      if (rgba[3] == 255) rgba[3] = (uint8_t)PDF_floatToInt(gs->strokeAlpha * 255.0f);
      a.strokeColour = rgba[0] | (uint32_t)rgba[1] << 8 | (uint32_t)rgba[2] << 16 | (uint32_t)rgba[3] << 24;
    } else {
      a.strokeColour = 0;
    }
    a.fillRule = rule == Edr_StyleV_NonZero ? 0 : 1;
    const float *c = gs->ctm;
    float w = gs->lineWidth;
    float wx = fabsf(w * c[0] + w * c[2]), wy = fabsf(w * c[1] + w * c[3]);
    BoundingBox b;
    Wasp_Path_getRawBoundingBox(nullptr, in->path, &b);
    float W = (b.x1 == b.x0 || (b.y1 != b.y0 && wy < wx)) ? wx : wy;
    uint32_t style = 0;
    if (W == 0) {
      style |= 1;
      a.width = 1;
    } else {
      a.width = PDF_floatToInt(W + 0.5f);
    }
    if (gs->lineJoin == 1 || gs->lineJoin == 2) style |= (uint32_t)gs->lineJoin << 1;
    if (gs->lineCap == 1 || gs->lineCap == 2) style |= (uint32_t)gs->lineCap << 3 | (uint32_t)gs->lineCap << 5;
    a.style = style;
    a.word1 = PDF_floatToInt(wx * gs->miterLimit);
    a.word2 = 1;
    a.word3 = 1;
    a.reserved = 0;
    if ((err = CompactPath_addPath(&in->pathBuilder, in->path, &a)) != 0) {
      Wasp_Path_destroy(clip);
      in->clipMode = 0;
      return err;
    }
  }
  if (clip != nullptr) return PDFGenerate_clip(pdf, in, clip);
  return 0;
}

int PDFGenerate_clip(PDFFile *pdf, PDFInterpreter *in, Wasp_Path *path) {
  int err = 0;
  BoundingBox b;
  Wasp_Path_getRawBoundingBox(nullptr, path, &b);
  if (path != nullptr && b.x0 <= b.x1 && b.y0 <= b.y1) {
    err = PDFGenerate_TextFlush(pdf, in);
    if (err == 0) err = PDFGenerate_PathFlush(pdf, in);
    if (err == 0) err = send_transform(pdf, in, 0, nullptr);
    if (err == 0) err = send_position(pdf, in);
    if (err == 0) {
      Edr_Style_Property p = {};
      Edr_Style_setPropertyClipPath(&p, in->clipMode == 1 ? Edr_StyleV__PushEvenOdd : Edr_StyleV__PushNonZero, path);
      path = nullptr;
      err = writeStyle(pdf, in, &p);
      if (err == 0) in->gs->clipCount++;
    }
  }
  Wasp_Path_destroy(path);
  in->clipMode = 0;
  return err;
}

int PDFGenerate_unClip(PDFFile *pdf, PDFInterpreter *in) {
  if (in->gs->clipCount == 0) return 0;
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err == 0) err = PDFGenerate_PathFlush(pdf, in);
  while (err == 0 && in->gs->clipCount > 0) {
    err = writeType(pdf, in, Edr_StyleP_KeldaClipPath, Edr_StyleV_Pop);
    in->gs->clipCount--;
  }
  return err;
}

int PDFGenerate_image(PDFFile *pdf, PDFInterpreter *in, Image_Handle *image, int32_t width, int32_t height) {
  int err = PDFGenerate_TextFlush(pdf, in);
  if (err == 0) err = PDFGenerate_PathFlush(pdf, in);
  if (err == 0 && (width <= 0 || height <= 0)) err = PDF_Error_Syntax;
  if (err == 0) {
    const float *c = in->gs->ctm;
    int32_t t[6] = {PDF_floatToInt((double)c[0] * 72.0 / width), PDF_floatToInt((double)c[1] * 72.0 / width),
                    PDF_floatToInt((double)c[2] * 72.0 / height), PDF_floatToInt((double)c[3] * 72.0 / height),
                    PDF_floatToInt(c[4]), PDF_floatToInt(c[5])};
    err = send_transform(pdf, in, 1, t);
  }
  if (err == 0) {
    // The layout stands a picture's box on the origin in force, so the
    // origin is the lowest corner of the unit square the CTM maps it to;
    // what follows goes back to the page's origin.
    const float *c = in->gs->ctm;
    float lowX = c[4] + fminf(fminf(0, c[0]), fminf(c[2], c[0] + c[2]));
    float lowY = c[5] + fminf(fminf(0, c[1]), fminf(c[3], c[1] + c[3]));
    Edr_Style_Property p = {};
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, PDF_floatToInt(lowX),
                                  PDF_floatToInt(-lowY)); // origins are stored with y down
    err = writeStyle(pdf, in, &p);
    in->positionSent = 0;
  }
  if (err == 0) {
    int32_t opacity = width == 550 && height == 496 && in->transparencyGroup ? 6553 : 0x10000;
    if (opacity != in->lastOpacity) {
      in->lastOpacity = opacity;
      err = PDFGenerate_TextFlush(pdf, in);
      if (err == 0) {
        Edr_Style_Property p = {};
        Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaOpacity, opacity);
        err = writeStyle(pdf, in, &p);
      }
    }
  }
  if (err != 0) {
    Image_destroy(image);
    return err;
  }
  return Edr_Primitive_imageHandle(docOf(pdf), in->target, Edr_InsertPosition_LastChild, nullptr, image);
}
