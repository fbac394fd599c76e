/*
 * Turns engine-level drawing requests into OpenGL ES 1 fixed-function calls. Images and vertex
 * buffers are created first and named by nonzero handles, with 0 meaning failure or none; a caller
 * then sets matrices, colour, texture and vertex buffer, and Gles_drawModel draws with whatever GL
 * state is in force. GlesContext remembers the selected texture, buffer, colour and render target,
 * while the rest of the state lives in GL alone. Its capabilities bits choose between GL buffer
 * objects and host memory for vertices, and decide whether rendering into a texture is possible.
 * Uploads are checked by clearing old GL errors first and reading new ones afterwards.
 */
#include "alien-common/gles.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

/* ---- errors and capabilities --------------------------------------------- */

int Gles_checkError(void) {
  // GL may hold several error flags and each glGetError call clears one, so a single read could
  // leave an old error to be blamed on a later call.
  int seen = 0;
  // Bounded: a lost context may report errors forever.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) seen = 1;
  return seen;
}

// Needs a current context: without one glGetString returns null and only the VBO bit is reported.
// The search leaves out the vendor prefix, so GL_OES_framebuffer_object matches.
Gles_Capabilities Gles_determineCapabilities(void) {
  unsigned caps = Gles_Capabilities_VBO;
  const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
  if (extensions != nullptr && strstr(extensions, "_framebuffer_object") != nullptr)
    caps |= Gles_Capabilities_Framebuffer;
  return (Gles_Capabilities)caps;
}

// The framebuffer-object entry points are an extension of OpenGL ES 1; they
// are looked up once.
struct FramebufferFns {
  PFNGLGENFRAMEBUFFERSOESPROC gen;
  PFNGLBINDFRAMEBUFFEROESPROC bind;
  PFNGLFRAMEBUFFERTEXTURE2DOESPROC texture2D;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC status;
};

// Returns null unless all four functions were found, so a caller has one pointer to check. The
// first call does the lookup and its outcome is kept, failure included. eglGetProcAddress may give
// a non-null pointer even for a function the driver does not support, which is why the capability
// bit has to be tested as well.
static const FramebufferFns *framebufferFns(void) {
  static FramebufferFns fns;
  static int loaded;
  if (!loaded) {
    fns.gen = (PFNGLGENFRAMEBUFFERSOESPROC)eglGetProcAddress("glGenFramebuffersOES");
    fns.bind = (PFNGLBINDFRAMEBUFFEROESPROC)eglGetProcAddress("glBindFramebufferOES");
    fns.texture2D =
        (PFNGLFRAMEBUFFERTEXTURE2DOESPROC)eglGetProcAddress("glFramebufferTexture2DOES");
    fns.status =
        (PFNGLCHECKFRAMEBUFFERSTATUSOESPROC)eglGetProcAddress("glCheckFramebufferStatusOES");
    loaded = 1;
  }
  if (fns.gen == nullptr || fns.bind == nullptr || fns.texture2D == nullptr ||
      fns.status == nullptr)
    return nullptr;
  return &fns;
}

/* ---- images ------------------------------------------------------------------- */

struct PixelFormat {
  GLenum format;
  GLenum type;
  int bytes;
};

// Returns 0 and leaves out untouched for a format not listed, so out may be read only after a 1.
static int pixelFormat(QuarelScreenFormat format, PixelFormat *out) {
  switch (format) {
    case QuarelScreenFormat_b5g6r5:
      *out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
      return 1;
    case QuarelScreenFormat_g8:
      *out = {GL_ALPHA, GL_UNSIGNED_BYTE, 1};
      return 1;
    // The fourth byte is uploaded as alpha, so it has an effect once blending uses source alpha.
    case QuarelScreenFormat_r8g8b8x8:
      *out = {GL_RGBA, GL_UNSIGNED_BYTE, 4};
      return 1;
    case QuarelScreenFormat_r8g8b8:
      *out = {GL_RGB, GL_UNSIGNED_BYTE, 3};
      return 1;
    default:
      return 0;
  }
}

unsigned Gles_createImage(GlesContext *gc, QuarelScreenFormat format, int width, int height,
                          void *buffer) {
  (void)gc;
  PixelFormat pf;
  if (!pixelFormat(format, &pf) || width <= 0 || height <= 0) return 0;
  // Drops errors left by earlier calls; otherwise the check after the upload would refuse a good
  // image.
  Gles_checkError();
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // GL ES wants the internal format equal to the pixel format, hence pf.format twice. A null
  // buffer reserves the storage and leaves its contents undefined.
  glTexImage2D(GL_TEXTURE_2D, 0, (GLint)pf.format, width, height, 0, pf.format, pf.type, buffer);
  // An image the GPU cannot hold (too large, out of memory) is refused
  // rather than fatal: the engine then draws without it.
  if (Gles_checkError()) {
    // Unbinds and deletes the name, then clears the errors again so that the next check starts
    // fresh.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    Gles_checkError();
    return 0;
  }
  // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps. Without a plain
  // linear filter the texture would be incomplete and would not be applied.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

void Gles_destroyImage(GlesContext *gc, unsigned gpuImage) {
  if (gpuImage == 0) return;
  // GL may hand out a deleted name again, so a stale selection could later match a different
  // image.
  if (gc != nullptr && gc->selectedTexture == gpuImage) gc->selectedTexture = 0;
  GLuint name = gpuImage;
  glDeleteTextures(1, &name);
}

int Gles_updateImage(GlesContext *gc, unsigned gpuImage, QuarelScreenFormat format, int destX,
                     int destY, int width, int height, void *buffer) {
  (void)gc;
  if (buffer == nullptr || gpuImage == 0) return 0;
  Gles_checkError();
  // The upload goes to whichever texture is bound, so the image is bound first and stays bound
  // afterwards. A rectangle reaching outside the image is a GL error, which the check below turns
  // into a 0.
  glBindTexture(GL_TEXTURE_2D, gpuImage);
  PixelFormat pf;
  if (!pixelFormat(format, &pf)) return 0;
  glTexSubImage2D(GL_TEXTURE_2D, 0, destX, destY, width, height, pf.format, pf.type, buffer);
  if (Gles_checkError()) return 0;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return 1;
}

/* ---- screen ------------------------------------------------------------------------ */

void Gles_enableScreenClipping(GlesContext *gc, unsigned screenX, unsigned screenY,
                               unsigned width, unsigned height) {
  (void)gc;
  // GL measures the scissor box from the lower left corner of the target; the values are passed on
  // without flipping y.
  glScissor((GLint)screenX, (GLint)screenY, (GLsizei)width, (GLsizei)height);
  glEnable(GL_SCISSOR_TEST);
}

void Gles_disableScreenClipping(GlesContext *gc) {
  (void)gc;
  glDisable(GL_SCISSOR_TEST);
}

void Gles_clearScreen(GlesContext *gc, Quarel_ColourRgba colour) {
  (void)gc;
  // Splits the word into bytes and scales each to 0..1: 0xFF8000FF gives red 1.0, green 128/255 or
  // about 0.5, blue 0 and alpha 1.0. An enabled scissor test limits the clear to its box.
  glClearColor((float)((colour >> 24) & 0xFF) / 255.0f, (float)((colour >> 16) & 0xFF) / 255.0f,
               (float)((colour >> 8) & 0xFF) / 255.0f, (float)(colour & 0xFF) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

/* ---- vertex buffers ------------------------------------------------------------------ */

int Gles_getSingleVertexSize(AlienVertexFormat format) {
  // Sums the parts whose flags are set: XYZ with TexUV is 12 + 8 = 20 bytes.
  // Gles_setModelVertexBuffer uses this as its stride, so the sizes here and the offsets there
  // must change together.
  int size = 0;
  if (format & AlienVertexFormat_XYZ) size += 12;
  if (format & AlienVertexFormat_W) size += 4;
  if (format & AlienVertexFormat_DiffuseCol) size += 4;
  if (format & AlienVertexFormat_TexUV) size += 8;
  if (format & AlienVertexFormat_Normal) size += 12;
  return size;
}

// Without buffer objects a vertex buffer is a host copy of the bytes; its
// handle is its place in this table plus one.
static std::vector<std::vector<unsigned char> *> hostCopies;

// Maps a handle back to its bytes, or null for 0, a handle past the table or a destroyed slot. The
// table holds pointers, so its growth does not move the bytes GL has been pointed at.
static std::vector<unsigned char> *hostCopy(unsigned handle) {
  if (handle == 0 || handle > hostCopies.size()) return nullptr;
  return hostCopies[handle - 1];
}

unsigned Gles_createVertexBuffer(GlesContext *gc, AlienVertexFormat format, int numVertices,
                                 int bufferSize, void *buffer) {
  if (gc == nullptr || bufferSize < 0 || numVertices < 0) return 0;
  // Except for Custom, the size must fit the layout exactly: 4 vertices of XYZ with TexUV need 80
  // bytes. The product is taken in 64 bits because a large vertex count could overflow an int.
  if (format != AlienVertexFormat_Custom &&
      (int64_t)Gles_getSingleVertexSize(format) * numVertices != (int64_t)bufferSize)
    return 0;
  if (gc->capabilities & Gles_Capabilities_VBO) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    if (name == 0) return 0;
    Gles_checkError();
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, bufferSize, buffer, GL_STATIC_DRAW);
    int failed = Gles_checkError();
    // Unbinding does not disturb a buffer selected earlier for drawing, since GL recorded that
    // buffer when the array pointers were set.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (failed) {
      glDeleteBuffers(1, &name);
      return 0;
    }
    return name;
  }
  auto *copy = new (std::nothrow) std::vector<unsigned char>();
  if (copy == nullptr) return 0;
  if (buffer != nullptr) {
    const unsigned char *bytes = (const unsigned char *)buffer;
    copy->assign(bytes, bytes + bufferSize);
  } else {
    // With no source data the host copy starts as zeros.
    copy->resize((size_t)bufferSize);
  }
  // Reuses the first free slot before growing: if the second of three slots is empty, the new
  // handle is 2. A destroyed handle may therefore come back for another buffer.
  for (size_t i = 0; i < hostCopies.size(); i++) {
    if (hostCopies[i] == nullptr) {
      hostCopies[i] = copy;
      return (unsigned)i + 1;
    }
  }
  hostCopies.push_back(copy);
  return (unsigned)hostCopies.size();
}

void Gles_destroyVertexBuffer(GlesContext *gc, unsigned vertexBuffer) {
  if (gc == nullptr || vertexBuffer == 0) return;
  if (gc->capabilities & Gles_Capabilities_VBO) {
    // Clears the selection so that Gles_drawModel draws nothing rather than use a buffer that is
    // gone.
    if (gc->selectedVertexBuffer == vertexBuffer) {
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      gc->selectedVertexBuffer = 0;
    }
    GLuint name = vertexBuffer;
    glDeleteBuffers(1, &name);
    return;
  }
  if (gc->selectedVertexBuffer == vertexBuffer) gc->selectedVertexBuffer = 0;
  std::vector<unsigned char> *copy = hostCopy(vertexBuffer);
  if (copy == nullptr) return;
  delete copy;
  // The slot is emptied, not erased, because erasing would shift the handles of all later buffers.
  hostCopies[vertexBuffer - 1] = nullptr;
}

// Selects a buffer and describes its layout to GL. The parts lie in the order XYZ, W, colour,
// texture coordinates; with all four the stride is 28, with colour at 16 and coordinates at 20.
// numVertices is kept as the count Gles_drawModel draws and is not compared with the buffer's
// size.
void Gles_setModelVertexBuffer(GlesContext *gc, unsigned vertexBuffer, AlienVertexFormat format,
                               unsigned numVertices) {
  if (gc == nullptr) return;
  if (vertexBuffer == 0) {
    gc->selectedVertexBuffer = 0;
    if (gc->capabilities & Gles_Capabilities_VBO) glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return;
  }

  const unsigned char *base = nullptr;
  if (gc->capabilities & Gles_Capabilities_VBO) {
    // Must come before the pointer calls below, as each of them records the buffer bound at that
    // moment.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  } else {
    std::vector<unsigned char> *copy = hostCopy(vertexBuffer);
    if (copy == nullptr) return;
    // GL keeps this address and reads the bytes at draw time, so the copy must live until the
    // drawing is done.
    base = copy->data();
  }
  gc->selectedVertexBuffer = vertexBuffer;
  gc->numVertices = (int)numVertices;

  GLsizei stride = Gles_getSingleVertexSize(format);
  size_t offset = 0;
  // With a bound buffer the "pointers" are offsets into it: computed as
  // integers, as no null pointer may be offset.
  auto at = [base](size_t o) { return (const void *)((uintptr_t)base + o); };
  if (format & AlienVertexFormat_XYZ) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer((format & AlienVertexFormat_W) ? 4 : 3, GL_FLOAT, stride, at(offset));
    offset += 12;
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  if (format & AlienVertexFormat_W) offset += 4;
  if (format & AlienVertexFormat_DiffuseCol) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(offset));
    offset += 4;
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  if (format & AlienVertexFormat_TexUV) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, at(offset));
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void Gles_drawModel(GlesContext *gc, AlienPrimitiveType primitive) {
  if (gc == nullptr || gc->selectedVertexBuffer == 0) return;
  // A primitive that is neither a strip nor a fan is drawn as separate triangles.
  GLenum mode = GL_TRIANGLES;
  if (primitive == AlienPrimitiveType_TriangleStrip) mode = GL_TRIANGLE_STRIP;
  if (primitive == AlienPrimitiveType_TriangleFan) mode = GL_TRIANGLE_FAN;
  glDrawArrays(mode, 0, gc->numVertices);
}

/* ---- transforms and state --------------------------------------------------------------- */

void Gles_setCameraMatrix(GlesContext *gc, AlienGpuTransform3d *matrix) {
  (void)gc;
  if (matrix == nullptr) return;
  glMatrixMode(GL_PROJECTION);
  // Replaces the projection matrix rather than multiplying into it. GL reads the 16 floats column
  // by column, so a translation sits in elements 12 to 14.
  glLoadMatrixf(matrix->m);
}

void Gles_setModelMatrix(GlesContext *gc, AlienGpuTransform3d *matrix) {
  (void)gc;
  if (matrix == nullptr) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(matrix->m);
}

void Gles_setViewport(GlesContext *gc, int xOrigin, int yOrigin, unsigned width,
                      unsigned height) {
  (void)gc;
  glViewport(xOrigin, yOrigin, (GLsizei)width, (GLsizei)height);
}

void Gles_setModelColour(GlesContext *gc, Quarel_ColourRgba colour) {
  if (gc == nullptr) return;
  // Red is the top byte and alpha the lowest; each cast keeps the low 8 bits after the shift. GL
  // uses this colour for vertices only while the colour array is off.
  gc->selectedColourR = (unsigned char)(colour >> 24);
  gc->selectedColourG = (unsigned char)(colour >> 16);
  gc->selectedColourB = (unsigned char)(colour >> 8);
  gc->selectedColourA = (unsigned char)colour;
  glColor4f(gc->selectedColourR / 255.0f, gc->selectedColourG / 255.0f,
            gc->selectedColourB / 255.0f, gc->selectedColourA / 255.0f);
}

void Gles_setModelTexture(GlesContext *gc, unsigned gpuImage) {
  if (gc == nullptr) return;
  gc->selectedTexture = gpuImage;
  if (gpuImage != 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gpuImage);
    // Wrapping is set on each selection, as Gles_createImage sets only the filters. Clamping keeps
    // linear filtering from blending in texels of the opposite edge.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void Gles_setCullMode(GlesContext *gc, AlienCullMode mode) {
  (void)gc;
  switch (mode) {
    case AlienCullMode_Back:
      glCullFace(GL_BACK);
      glEnable(GL_CULL_FACE);
      break;
    case AlienCullMode_Front:
      glCullFace(GL_FRONT);
      glEnable(GL_CULL_FACE);
      break;
    case AlienCullMode_None:
      glDisable(GL_CULL_FACE);
      break;
    default:
      break;
  }
}

void Gles_setDepthTest(GlesContext *gc, AlienDepthMode mode) {
  (void)gc;
  static const GLenum comparisons[] = {GL_LESS,    GL_EQUAL,    GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
  if (mode == AlienDepthMode_None) {
    glDisable(GL_DEPTH_TEST);
  } else if (mode >= AlienDepthMode_Less && mode <= AlienDepthMode_GreaterOrEqual) {
    // The table starts at AlienDepthMode_Less, hence the minus one. A mode outside the range
    // leaves the depth state as it was.
    glDepthFunc(comparisons[mode - 1]);
    glEnable(GL_DEPTH_TEST);
  }
}

void Gles_clearDepthBuffer(GlesContext *gc, int clearDepth) {
  (void)gc;
  // clearDepth is 16.16 fixed point: 65536 clears to 1.0, the far end, and 32768 to 0.5.
  glClearDepthf((float)clearDepth / 65536.0f);
  glClear(GL_DEPTH_BUFFER_BIT);
}

// Sends later drawing into a texture, or back to the window when gpuImage is 0. One framebuffer
// object serves all targets, with the texture attached anew on each call. An early return leaves
// both the GL target and gc->renderTarget as they were.
void Gles_setRenderTarget(GlesContext *gc, unsigned gpuImage) {
  if (gc == nullptr || !(gc->capabilities & Gles_Capabilities_Framebuffer)) return;
  const FramebufferFns *fb = framebufferFns();
  if (fb == nullptr) return;
  if (gpuImage != 0) {
    if (gc->snapshotFrameBuffer == 0) {
      GLuint name = 0;
      fb->gen(1, &name);
      if (name == 0) return;
      gc->snapshotFrameBuffer = name;
    }
    fb->bind(GL_FRAMEBUFFER_OES, gc->snapshotFrameBuffer);
    fb->texture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, gpuImage, 0);
    // A texture must not be sampled while it is being drawn into, so none stays bound here.
    glBindTexture(GL_TEXTURE_2D, 0);
    (void)fb->status(GL_FRAMEBUFFER_OES);
    // glClear obeys the scissor box, so clipping is turned off to let the clear to transparent
    // black reach the whole texture.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    fb->bind(GL_FRAMEBUFFER_OES, gc->systemFrameBuffer);
  }
  gc->renderTarget = (int)gpuImage;
}

void Gles_setBlendMode(GlesContext *gc, AlienBlendMode srcBlend, AlienBlendMode dstBlend) {
  (void)gc;
  static const GLenum factors[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_SRC_ALPHA_SATURATE};
  // Both values index the table directly, so anything outside its range is ignored and the blend
  // state stays as it was.
  if (srcBlend < AlienBlendMode_None || srcBlend > AlienBlendMode_SrcAlphaSaturate) return;
  if (dstBlend < AlienBlendMode_None || dstBlend > AlienBlendMode_SrcAlphaSaturate) return;
  // None on either side turns blending off, and is handled before the table is read.
  if (srcBlend == AlienBlendMode_None || dstBlend == AlienBlendMode_None) {
    glDisable(GL_BLEND);
    return;
  }
  glBlendFunc(factors[srcBlend], factors[dstBlend]);
  glEnable(GL_BLEND);
}
