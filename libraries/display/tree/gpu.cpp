// Display-tree drawing on GPU screens: model matrices from a node's world
// transform, drawing a model at once or handing it to the tree's model
// list, and image fills as textured geometry. Textures of pictures are
// named by the picture's URL, so nodes showing one picture share one.
#include "libraries/display/tree/disptree_internal.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

float DispTree_gpuScale(const DispTree *tree, const Wasp_Screen *screen) {
  if (!tree || tree->treeResolution <= 0)
    return 0;
  return (float)screen->colour.resolution / (float)tree->treeResolution;
}

void DispTree_gpuSetupModel(Gpu_Model *model, const Wasp_Transform *world, float t, const DispTree_Target *target,
                            float x, float y) {
  MatrixF *m = (MatrixF *)(void *)&model->transform;
  MatrixF_setIdentityMatrix(m);
  float a = (float)(world->a / 65536.0), b = (float)(world->b / 65536.0);
  float c = (float)(world->c / 65536.0), d = (float)(world->d / 65536.0);
  m->m[0] = a;
  m->m[1] = b;
  m->m[4] = c;
  m->m[5] = d;
  // (x, y): where the geometry's own origin lies, in pixels before the
  // world's linear part.
  m->m[12] = (float)target->originX + (float)world->tx * t + a * x + c * y;
  m->m[13] = (float)target->originY + (float)world->ty * t + b * x + d * y;
}

void DispTree_gpuDrawModel(DispTree *tree, Gpu_Model *model, const DispTree_Target *target) {
  if (tree->gpuModelList) {
    Gpu_appendModelToList(model, (DblList *)tree->gpuModelList);
    return;
  }
  const Wasp_Screen *screen = target->screen;
  BoundingBox clip = {0, 0, screen->colour.width, screen->colour.height};
  if (target->clip)
    BoundingBox_intersect(&clip, target->clip);
  Gpu_setViewport(0, 0, (unsigned)screen->colour.width, (unsigned)screen->colour.height);
  Gpu_setBoundingBox(&clip);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(model);
  Gpu_drawModel(model->primitiveType);
}

void DispTree_gpuDropModel(Gpu_Model *model) {
  Gpu_destroyTexture(model->texture);
  Gpu_destroyVertexBuffer(model->vertexBuffer);
  model->texture = nullptr;
  model->vertexBuffer = nullptr;
}

namespace {

// Claims the decoded picture at the levels; *claim null when nothing was
// decoded.
int claimPicture(Image_Handle *image, int first, int second, int rightEye, Wasp_Bitmap **colour,
                 Wasp_Bitmap **alpha, Image_Claim **claim) {
  Image_ClaimRange range = {(uint32_t)first, (uint32_t)second, 0};
  int status = 0;
  int err = Image_claim(image, Pixel_bestFormat(Pixel_Format_b5g6r5), Pixel_bestFormat(Pixel_Format_g8), &range,
                        nullptr, rightEye ? Image_Claim_RightEye : 0, nullptr, colour, alpha, &status, claim);
  if (err) {
    *claim = nullptr;
    *colour = *alpha = nullptr;
    return err;
  }
  if (!*colour) {
    Image_release(image, *claim);
    *claim = nullptr;
    *alpha = nullptr;
    return DispTree_Error_NotDecoded;
  }
  return 0;
}

// Copies a bitmap into a fresh one p pixels larger on every side whose
// border is zero.
int padded(const Wasp_Bitmap *from, int p, Wasp_Bitmap **out) {
  *out = nullptr;
  if (!from)
    return 0;
  int bpp = from->format == Pixel_Format_g8 ? 1 : 2;
  int err = Wasp_Bitmap_create(out, from->width + 2 * p, from->height + 2 * p, from->format, from->resolution);
  if (err)
    return err;
  for (int y = 0; y < (*out)->height; y++)
    memset(Wasp_Bitmap_pixelAt(*out, 0, y), 0, (size_t)(*out)->width * bpp);
  for (int y = 0; y < from->height; y++)
    memcpy(Wasp_Bitmap_pixelAt(*out, p, y + p), Wasp_Bitmap_pixelAt(from, 0, y), (size_t)from->width * bpp);
  return 0;
}

// The texture's name: the picture's URL with its size and the finest
// decode level used, so that a thumbnail (another size) or a coarser decode
// of the same file is another texture. Null when out of memory.
char *textureName(Image_Handle *image, const Image_Info *info, int level) {
  Url *url = Image_getUrl(image);
  char *u = url ? Url_toUtf8String(url, 31) : nullptr;
  size_t n = u ? strlen(u) : 0;
  char *name = (char *)Pal_Mem_malloc(n + 60);
  if (name) {
    if (u)
      memcpy(name, u, n);
    char *p = name + n;
    // Pictures without a URL are named by their identity.
    const int32_t parts[4] = {info->width, info->height, level, u ? 0 : Image_getId(image)};
    const char marks[4] = {'#', 'x', '@', '!'};
    for (int i = 0; i < (u ? 3 : 4); i++) {
      *p++ = marks[i];
      char digits[12];
      int k = 0;
      uint32_t v = parts[i] < 0 ? 0 : (uint32_t)parts[i];
      do {
        digits[k++] = (char)('0' + v % 10);
        v /= 10;
      } while (v);
      while (k)
        *p++ = digits[--k];
    }
    *p = 0;
  }
  Pal_Mem_free(u);
  return name;
}

Gpu_VertexBuffer *quadBuffer(const DispTree_Quad *quads, int count) {
  float *v = (float *)Pal_Mem_malloc(sizeof(float) * 30 * (size_t)count);
  if (!v)
    return nullptr;
  for (int i = 0; i < count; i++)
    DispTree_setupQuad(&quads[i], v + 30 * i);
  Gpu_VertexBuffer *b =
      Gpu_createVertexBuffer(Gpu_TexturedVertexFormat, 6 * count, (int)sizeof(float) * 30 * count, v, nullptr);
  Pal_Mem_free(v);
  return b;
}

// Textured triangles (two a copy) covering the area [X0, X1] × [Y0, Y1]
// with copies of the picture (sx × sy pixels, the first with its bottom
// left corner at (ox, oy); us, vs: the picture's extent in the texture),
// turned or mirrored within each copy by the orientation: every copy that
// meets the area, or only the first. Null when out of memory or too many
// copies.
Gpu_VertexBuffer *copiesBuffer(float X0, float Y0, float X1, float Y1, float ox, float oy, float sx, float sy,
                               float us, float vs, int repeat, int orientation) {
  if (sx <= 0 || sy <= 0 || X1 <= X0 || Y1 <= Y0)
    return nullptr;
  double i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  if (repeat) {
    i0 = Pal_floor((X0 - ox) / sx);
    i1 = Pal_ceil((X1 - ox) / sx) - 1;
    j0 = Pal_floor((Y0 - oy) / sy);
    j1 = Pal_ceil((Y1 - oy) / sy) - 1;
  }
  double cells = (i1 - i0 + 1) * (j1 - j0 + 1);
  if (cells < 1 || cells > 16384)
    return nullptr;
  // The orientation maps the picture's point p to q within the unit box;
  // a vertex at q shows p = L⁻¹(q − t), L a signed permutation.
  Wasp_Transform o;
  DispTree_ImageFill_orientation(orientation, 1, 1, &o);
  const float a = (float)(o.a / 65536), b = (float)(o.b / 65536), c = (float)(o.c / 65536), d = (float)(o.d / 65536);
  Gpu_TexturedVertex *v = (Gpu_TexturedVertex *)Pal_Mem_malloc(sizeof(Gpu_TexturedVertex) * 6 * (size_t)cells);
  if (!v)
    return nullptr;
  int n = 0;
  for (double j = j0; j <= j1; j++)
    for (double i = i0; i <= i1; i++) {
      float cx0 = ox + (float)i * sx, cy0 = oy + (float)j * sy;
      float x0 = cx0 > X0 ? cx0 : X0, x1 = cx0 + sx < X1 ? cx0 + sx : X1;
      float y0 = cy0 > Y0 ? cy0 : Y0, y1 = cy0 + sy < Y1 ? cy0 + sy : Y1;
      if (x1 <= x0 || y1 <= y0)
        continue;
      const float xs[6] = {x0, x1, x0, x1, x0, x1}, ys[6] = {y0, y0, y1, y0, y1, y1};
      for (int k = 0; k < 6; k++) {
        float qx = (xs[k] - cx0) / sx - (float)o.tx, qy = (ys[k] - cy0) / sy - (float)o.ty;
        float px = a * qx + b * qy, py = c * qx + d * qy;
        // Texture coordinates count from the picture's top row.
        v[n++] = {xs[k], ys[k], 0, px * us, (1 - py) * vs};
      }
    }
  Gpu_VertexBuffer *buffer =
      n ? Gpu_createVertexBuffer(Gpu_TexturedVertexFormat, n, (int)sizeof(Gpu_TexturedVertex) * n, v, nullptr)
        : nullptr;
  Pal_Mem_free(v);
  return buffer;
}

} // namespace

int DispTree_Fill_gpuRenderImage(Kelda_Context *engine, Gpu_Model *model, const Wasp_Path *path,
                                 const Wasp_Transform *world, const Wasp_Transform *key, int opacity,
                                 uint32_t imageFlags, Image_Handle *image, int32_t decodeWidth, int32_t decodeHeight,
                                 int padding, DispTree_Target *target, int32_t treeResolution, int first, int second,
                                 DispTree *tree, DispTree_Cache *cache, DispTree_CacheHandle **handle,
                                 const DispTree_NinePatch *patch, int *transparent) {
  (void)decodeWidth;
  (void)decodeHeight;
  if (transparent)
    *transparent = 0;
  if (!engine || !model || !path || !world || !key || !image || !target || !target->screen || !tree || !cache ||
      !handle || treeResolution <= 0)
    return Error_MissingArgument;
  if (opacity <= 0)
    return 0;
  Image_Info info = {};
  uint32_t flags = 0;
  int err = Image_getInfo(image, &info, nullptr, &flags);
  if (err)
    return err;
  if (transparent)
    *transparent = (flags & Image_Status_Alpha) != 0;
  int nine = patch && (imageFlags & DispTree_ImageFlag_NinePatch);
  uintptr_t extra[6] = {};
  if (nine) {
    const int32_t w[6] = {patch->left, patch->right, patch->top, patch->bottom, patch->width, patch->height};
    for (int i = 0; i < 6; i++)
      extra[i] = (uintptr_t)(intptr_t)w[i];
  }
  if (DispTree_Fill_getSharedHandle(cache, (uintptr_t)(intptr_t)Image_getId(image), key, nine ? extra : nullptr,
                                    handle))
    return Error_OutOfMemory;
  float t = (float)target->screen->colour.resolution / (float)treeResolution;
  BoundingBox box;
  Wasp_Path_getRawBoundingBox(nullptr, path, &box);
  if (box.x0 > box.x1 || box.y0 > box.y1)
    return 0;
  float X0 = box.x0 * t, Y0 = box.y0 * t, areaW = (box.x1 - box.x0) * t, areaH = (box.y1 - box.y0) * t;
  if (areaW <= 0 || areaH <= 0)
    return 0;
  char *name = textureName(image, &info, nine ? 0 : second);
  if (model->texture) {
    // Another picture (a thumbnail, another decode): start again.
    const char *had = model->texture->header.name;
    if (!name || !had || strcmp(name, had) != 0)
      DispTree_gpuDropModel(model);
  }
  if (!(Gpu_isCachedTexture(model->texture) && Gpu_isCachedVertexBuffer(model->vertexBuffer))) {
    Gpu_destroyVertexBuffer(model->vertexBuffer);
    model->vertexBuffer = nullptr;
    if (!model->texture && name)
      model->texture = Gpu_findTexture(name);
    // The picture's size in the texture, in decoded pixels.
    int pw = 0, ph = 0;
    if (model->texture && Gpu_isCachedTexture(model->texture)) {
      Gpu_getTextureSizeInUse(model->texture, &pw, &ph);
    } else {
      Wasp_Bitmap *colour = nullptr, *alpha = nullptr, *pc = nullptr, *pa = nullptr;
      Image_Claim *claim = nullptr;
      err = claimPicture(image, nine ? 0 : first, nine ? 0 : second, Wasp_Screen_getStereoId(target->screen) == 0x40,
                         &colour, &alpha, &claim);
      if (err == 0 && padding > 0 && !nine) {
        err = padded(colour, padding, &pc);
        if (err == 0)
          err = padded(alpha, padding, &pa);
        if (err == 0) {
          colour = pc;
          alpha = pa ? pa : alpha;
        }
      }
      if (err == 0) {
        pw = colour->width;
        ph = colour->height;
        if (model->texture) {
          Gpu_updateTexture(model->texture, colour, alpha, 0, 0);
          if (!Gpu_isCachedTexture(model->texture))
            err = Error_OutOfMemory;
        } else {
          model->texture = Gpu_createTextureFromWaspBitmap(colour, alpha, name);
          if (!model->texture)
            err = Error_OutOfMemory;
        }
      }
      Wasp_Bitmap_destroy(pc);
      Wasp_Bitmap_destroy(pa);
      if (claim)
        Image_release(image, claim);
    }
    if (err) {
      Pal_Mem_free(name);
      Gpu_destroyTexture(model->texture);
      model->texture = nullptr;
      return err;
    }
    int tw = 0, th = 0;
    Gpu_getTextureSize(model->texture, &tw, &th);
    if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) {
      Pal_Mem_free(name);
      return 0;
    }
    if (nine) {
      DispTree_NinePatch p = *patch;
      p.width = (int32_t)(areaW + 0.5f);
      p.height = (int32_t)(areaH + 0.5f);
      int count = 0;
      err = DispTree_NinePatch_quads(&p, pw, ph, tw, th, nullptr, 0, &count);
      DispTree_Quad *quads = err == 0 && count > 0 ? (DispTree_Quad *)Pal_Mem_malloc(sizeof *quads * count) : nullptr;
      if (err == 0 && !quads)
        err = Error_OutOfMemory;
      if (err == 0)
        err = DispTree_NinePatch_quads(&p, pw, ph, tw, th, quads, count, &count);
      if (err == 0) {
        model->vertexBuffer = quadBuffer(quads, count);
        model->primitiveType = AlienPrimitiveType_TriangleList;
      }
      Pal_Mem_free(quads);
    } else {
      // Copies of the picture at its size through the key transform, from
      // the key's origin: all that meet the area, or the first only.
      float sx = (float)info.width * (float)(key->a < 0 ? -(int64_t)key->a : key->a) / 65536.0f * t;
      float sy = (float)info.height * (float)(key->d < 0 ? -(int64_t)key->d : key->d) / 65536.0f * t;
      model->vertexBuffer = copiesBuffer(X0, Y0, X0 + areaW, Y0 + areaH, (float)key->tx * t, (float)key->ty * t, sx,
                                         sy, (float)pw / (float)tw, (float)ph / (float)th,
                                         (imageFlags & DispTree_ImageFlag_Repeat) != 0,
                                         (int)((imageFlags >> DispTree_ImageFlag_OrientationShift) & 15));
      model->primitiveType = AlienPrimitiveType_TriangleList;
    }
    if (err == 0 && !model->vertexBuffer)
      err = Error_OutOfMemory;
    if (err) {
      Pal_Mem_free(name);
      return err;
    }
  }
  Pal_Mem_free(name);
  // Nine-patch quads start at the area's corner, copies are placed
  // already.
  DispTree_gpuSetupModel(model, world, t, target, nine ? X0 : 0, nine ? Y0 : 0);
  model->colour = (uint32_t)(opacity > 255 ? 255 : opacity) * 0x01010101u;
  DispTree_gpuDrawModel(tree, model, target);
  return 0;
}
