// The host's GPU service on EGL and OpenGL ES 1: the window surface, the GL
// context, frames and upload batches; drawing goes to the renderer.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "alien-common/gl_libs.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "libraries/platform/alien_gpu.h"

/* ---- surface and context ---------------------------------------------------- */

static int headless(void) { return TabletPlatform_eglNativeWindow() == nullptr; }

// The frame the window last got, when it was read back: its pixels' hash,
// its size and the window's damage count then. A frame of the same pixels
// and size, the window undamaged since, is on the window already: it is
// not put again (a wait's redraws would otherwise send the whole unchanged
// picture to the window system each time). Only the rendering thread, the
// one that holds the context, touches it.
struct PutFrame {
  bool known = false;
  uint64_t hash = 0;
  int width = 0, height = 0;
  long damage = 0;
};
static PutFrame putFrame;

// A surface for the window (a pbuffer of the buffer's size when headless).
static EGLSurface createSurface(OpenGLContext *gl) {
  putFrame.known = false;
  void *window = TabletPlatform_eglNativeWindow();
  if (window != nullptr)
    return eglCreatePlatformWindowSurface(gl->eglDisplay, gl->eglConfig, window, nullptr);
  int width = 0, height = 0;
  if (TabletPlatform_getBufferSize(&width, &height) != 0) return EGL_NO_SURFACE;
  EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  return eglCreatePbufferSurface(gl->eglDisplay, gl->eglConfig, attributes);
}

static int bindEGLContext(OpenGLContext *gl) {
  return eglMakeCurrent(gl->eglDisplay, gl->eglSurface, gl->eglSurface, gl->eglContext) ? 0 : -1;
}

static void releaseEGLContext(OpenGLContext *gl) {
  eglMakeCurrent(gl->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

static void releaseGL(Alien_Context *ac, OpenGLContext *gl) {
  if (gl->eglDisplay != EGL_NO_DISPLAY) {
    releaseEGLContext(gl);
    if (gl->eglContext != EGL_NO_CONTEXT) eglDestroyContext(gl->eglDisplay, gl->eglContext);
    if (gl->eglSurface != EGL_NO_SURFACE) eglDestroySurface(gl->eglDisplay, gl->eglSurface);
    eglTerminate(gl->eglDisplay);
  }
  eglReleaseThread();
  TabletPlatform_destroyWindow();
  ac->window = nullptr;
  free(gl);
}

int Tablet_initialiseOpenGLES(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext != nullptr) return -1;
  // The GL libraries are loaded only now, for the window's context.
  if (GlLibs_load() != 0) return -1;
  ac->screenContext = TabletPlatform_eglNativeDisplay();
  OpenGLContext *gl = (OpenGLContext *)calloc(1, sizeof *gl);
  if (gl == nullptr) return -1;
  gl->eglDisplay = EGL_NO_DISPLAY;
  gl->eglSurface = EGL_NO_SURFACE;
  gl->eglContext = EGL_NO_CONTEXT;

  gl->eglDisplay = eglGetPlatformDisplay(TabletPlatform_eglPlatform(),
                                         TabletPlatform_eglNativeDisplay(), nullptr);
  EGLint major, minor;
  if (gl->eglDisplay == EGL_NO_DISPLAY || !eglInitialize(gl->eglDisplay, &major, &minor) ||
      eglGetError() != EGL_SUCCESS || !eglBindAPI(EGL_OPENGL_ES_API)) {
    releaseGL(ac, gl);
    return -1;
  }

  EGLint attributes[] = {EGL_RED_SIZE,     8,
                         EGL_GREEN_SIZE,   8,
                         EGL_BLUE_SIZE,    8,
                         EGL_ALPHA_SIZE,   0,
                         EGL_DEPTH_SIZE,   24,
                         EGL_SURFACE_TYPE, headless() ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT,
                         EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                         EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(gl->eglDisplay, attributes, &gl->eglConfig, 1, &count) || count < 1 ||
      eglGetError() != EGL_SUCCESS) {
    releaseGL(ac, gl);
    return -1;
  }

  int width = 0, height = 0;
  if (TabletPlatform_createWindow(&width, &height) != 0) {
    releaseGL(ac, gl);
    return -1;
  }
  ac->window = TabletPlatform_eglNativeWindow();
  ac->screenWidth = width;
  ac->screenHeight = height;

  gl->eglSurface = createSurface(gl);
  if (gl->eglSurface == EGL_NO_SURFACE || eglGetError() != EGL_SUCCESS) {
    releaseGL(ac, gl);
    return -1;
  }
  EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  gl->eglContext =
      eglCreateContext(gl->eglDisplay, gl->eglConfig, EGL_NO_CONTEXT, contextAttributes);
  if (gl->eglContext == EGL_NO_CONTEXT || eglGetError() != EGL_SUCCESS ||
      bindEGLContext(gl) != 0) {
    releaseGL(ac, gl);
    return -1;
  }

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  gl->glesContext.maxSize = maxSize;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->glesContext.capabilities = Gles_determineCapabilities();
  gl->glesContext.systemFrameBuffer = 0;
  gl->glesContext.renderTarget = 0;
  releaseEGLContext(gl);

  ac->glContext = gl;
  return 0;
}

void Tablet_resizeOpenGLES(Alien_Context *ac, int width, int height) {
  if (ac == nullptr) return;
  OpenGLContext *gl = ac->glContext;
  if (gl != nullptr) {
    releaseEGLContext(gl);
    if (gl->eglSurface != EGL_NO_SURFACE) {
      if (!eglDestroySurface(gl->eglDisplay, gl->eglSurface)) return;
      gl->eglSurface = EGL_NO_SURFACE;
    }
  }
  TabletPlatform_setBufferSize(width, height);
}

void Tablet_finaliseOpenGLES(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext == nullptr) return;
  OpenGLContext *gl = ac->glContext;
  if (gl->eglSurface != EGL_NO_SURFACE && bindEGLContext(gl) == 0)
    eglSwapBuffers(gl->eglDisplay, gl->eglSurface);
  releaseGL(ac, gl);
  ac->glContext = nullptr;
}

/* ---- frames and batches --------------------------------------------------------- */

static GlesContext *renderer(Alien_Context *ac) {
  return ac != nullptr && ac->glContext != nullptr ? &ac->glContext->glesContext : nullptr;
}

void AlienGpu_beginRendering(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext == nullptr) return;
  OpenGLContext *gl = ac->glContext;
  if (gl->eglSurface == EGL_NO_SURFACE) {
    gl->eglSurface = createSurface(gl);
    if (gl->eglSurface == EGL_NO_SURFACE) return;
  }
  if (bindEGLContext(gl) != 0) return;
  glViewport(0, 0, ac->screenWidth, ac->screenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, (GLfloat)ac->screenWidth, 0, (GLfloat)ac->screenHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Writes the frame about to be shown when a screenshot was asked for.
static void takeScreenshot(Alien_Context *ac) {
  char path[TabletEvent_TextSize];
  if (!TabletPlatform_takeScreenshotRequest(path, sizeof path)) return;
  int width = ac->screenWidth, height = ac->screenHeight;
  unsigned char *pixels =
      width > 0 && height > 0 ? (unsigned char *)malloc((size_t)width * (size_t)height * 4) : nullptr;
  if (pixels != nullptr) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    TabletPlatform_writePng(path, pixels, width, height, width * 4, 1);
    free(pixels);
  }
  TabletPlatform_screenshotWritten();
}

// Set while Tablet_showScreenBuffer shows a buffer: it reports the frame
// from the buffer's own pixels.
static bool frameFromBuffer = false;

// While a wait for idle runs, the frame about to be shown is read back and
// reported (TabletPlatform_frameShown), so that the wait sees a window's
// pixels change or hold as it sees a memory screen's; the read costs a
// frame's copy, and only then. The frames are read into one buffer, kept
// from frame to frame, so that a wait's redraws do not each map and fault
// in megabytes of fresh memory. True with *hash set when the frame was read.
static bool reportFrame(Alien_Context *ac, uint64_t *hash) {
  if (frameFromBuffer || TabletPlatform_idleTicket() == 0) return false;
  static std::mutex hold;
  static unsigned char *pixels = nullptr;
  static size_t held = 0;
  std::lock_guard<std::mutex> guard(hold);
  int width = ac->screenWidth, height = ac->screenHeight;
  if (width <= 0 || height <= 0) return false;
  size_t size = (size_t)width * (size_t)height * 4;
  if (size > held) {
    unsigned char *grown = (unsigned char *)realloc(pixels, size);
    if (grown == nullptr) return false;
    pixels = grown;
    held = size;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  *hash = TabletPlatform_hashPixels(pixels, width * 4, height, width * 4);
  TabletPlatform_frameShown(*hash);
  return true;
}


static bool onWindowAlready(const Alien_Context *ac, bool read, uint64_t hash, long damage) {
  return read && putFrame.known && putFrame.hash == hash && putFrame.width == ac->screenWidth &&
         putFrame.height == ac->screenHeight && putFrame.damage == damage && !headless();
}

void AlienGpu_endRendering(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext == nullptr) return;
  OpenGLContext *gl = ac->glContext;
  if (gl->eglSurface == EGL_NO_SURFACE) return;
  takeScreenshot(ac);
  uint64_t hash = 0;
  bool read = reportFrame(ac, &hash);
  // Taken before the put: damage that comes during it has the next frame
  // put again.
  long damage = TabletPlatform_windowDamage();
  if (!onWindowAlready(ac, read, hash, damage)) {
    eglSwapBuffers(gl->eglDisplay, gl->eglSurface);
    putFrame = {read, hash, ac->screenWidth, ac->screenHeight, damage};
  }
  releaseEGLContext(gl);
  TabletPlatform_flush();
}

void Tablet_showScreenBuffer(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                             int width, int height, int stride) {
  if (ac != nullptr && ac->memoryScreen != nullptr) {
    Tablet_MemoryScreen_show(ac, buffer, format, width, height, stride);
    return;
  }
  if (ac == nullptr || ac->glContext == nullptr || buffer == nullptr || width <= 0 ||
      height <= 0)
    return;
  int bytes = format == QuarelScreenFormat_r8g8b8x8 ? 4 : format == QuarelScreenFormat_g8 ? 1 : 2;
  // The texture takes rows without padding.
  unsigned char *packed = nullptr;
  const void *rows = buffer;
  if (stride != width * bytes) {
    packed = (unsigned char *)malloc((size_t)width * bytes * height);
    if (packed == nullptr) return;
    for (int y = 0; y < height; y++)
      memcpy(packed + (size_t)y * width * bytes, (const unsigned char *)buffer + (size_t)y * stride,
             (size_t)width * bytes);
    rows = packed;
  }
  AlienGpu_beginRendering(ac);
  unsigned image = AlienGpu_createImage(ac, format, width, height, (void *)rows);
  if (image != 0) {
    float w = (float)ac->screenWidth, h = (float)ac->screenHeight;
    // x, y, z, u, v: the buffer's top row at the window's top.
    const float vertices[4][5] = {{0, 0, 0, 0, 1}, {w, 0, 0, 1, 1}, {0, h, 0, 0, 0}, {w, h, 0, 1, 0}};
    AlienVertexFormat vf = (AlienVertexFormat)(AlienVertexFormat_XYZ | AlienVertexFormat_TexUV);
    unsigned vb = AlienGpu_createVertexBuffer(ac, vf, 4, (int)sizeof vertices, (void *)vertices);
    AlienGpu_setModelTexture(ac, image);
    AlienGpu_setModelVertexBuffer(ac, vb, vf, 4);
    AlienGpu_setModelColour(ac, 0xFFFFFFFF);
    AlienGpu_drawModel(ac, AlienPrimitiveType_TriangleStrip);
    AlienGpu_destroyVertexBuffer(ac, vb);
    AlienGpu_setModelTexture(ac, 0);
    AlienGpu_destroyImage(ac, image);
  }
  frameFromBuffer = true;
  AlienGpu_endRendering(ac);
  frameFromBuffer = false;
  TabletPlatform_frameShown(TabletPlatform_hashPixels(rows, width * bytes, height, width * bytes));
  free(packed);
}

void AlienGpu_beginImageUpdates(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext == nullptr) return;
  bindEGLContext(ac->glContext);
}

void AlienGpu_endImageUpdates(Alien_Context *ac) {
  if (ac == nullptr || ac->glContext == nullptr) return;
  releaseEGLContext(ac->glContext);
}

/* ---- forwarded to the renderer ------------------------------------------------------ */

unsigned AlienGpu_createImage(Alien_Context *ac, QuarelScreenFormat format, int width,
                              int height, void *buffer) {
  GlesContext *gc = renderer(ac);
  return gc != nullptr ? Gles_createImage(gc, format, width, height, buffer) : 0;
}

void AlienGpu_destroyImage(Alien_Context *ac, unsigned gpuImage) {
  if (GlesContext *gc = renderer(ac)) Gles_destroyImage(gc, gpuImage);
}

int AlienGpu_updateImage(Alien_Context *ac, unsigned gpuImage, QuarelScreenFormat format,
                         int destX, int destY, int width, int height, void *buffer) {
  GlesContext *gc = renderer(ac);
  return gc != nullptr ? Gles_updateImage(gc, gpuImage, format, destX, destY, width, height, buffer)
                       : 0;
}

void AlienGpu_enableScreenClipping(Alien_Context *ac, unsigned screenX, unsigned screenY,
                                   unsigned width, unsigned height) {
  if (GlesContext *gc = renderer(ac)) Gles_enableScreenClipping(gc, screenX, screenY, width, height);
}

void AlienGpu_disableScreenClipping(Alien_Context *ac) {
  if (GlesContext *gc = renderer(ac)) Gles_disableScreenClipping(gc);
}

void AlienGpu_clearScreen(Alien_Context *ac, Quarel_ColourRgba colour) {
  if (GlesContext *gc = renderer(ac)) Gles_clearScreen(gc, colour);
}

void AlienGpu_getMaxImageSize(Alien_Context *ac, unsigned *width, unsigned *height) {
  GlesContext *gc = renderer(ac);
  unsigned size = gc != nullptr ? (unsigned)gc->maxSize : 0;
  if (width != nullptr) *width = size;
  if (height != nullptr) *height = size;
}

unsigned AlienGpu_createVertexBuffer(Alien_Context *ac, AlienVertexFormat format,
                                     int numVertices, int bufferSize, void *buffer) {
  GlesContext *gc = renderer(ac);
  return gc != nullptr ? Gles_createVertexBuffer(gc, format, numVertices, bufferSize, buffer) : 0;
}

void AlienGpu_destroyVertexBuffer(Alien_Context *ac, unsigned vertexBuffer) {
  if (GlesContext *gc = renderer(ac)) Gles_destroyVertexBuffer(gc, vertexBuffer);
}

void AlienGpu_setCameraMatrix(Alien_Context *ac, AlienGpuTransform3d *matrix) {
  if (GlesContext *gc = renderer(ac)) Gles_setCameraMatrix(gc, matrix);
}

void AlienGpu_setModelMatrix(Alien_Context *ac, AlienGpuTransform3d *matrix) {
  if (GlesContext *gc = renderer(ac)) Gles_setModelMatrix(gc, matrix);
}

void AlienGpu_setViewport(Alien_Context *ac, int screenX, int screenY, unsigned width,
                          unsigned height) {
  if (GlesContext *gc = renderer(ac)) Gles_setViewport(gc, screenX, screenY, width, height);
}

void AlienGpu_setModelColour(Alien_Context *ac, Quarel_ColourRgba colour) {
  if (GlesContext *gc = renderer(ac)) Gles_setModelColour(gc, colour);
}

void AlienGpu_setCullMode(Alien_Context *ac, AlienCullMode mode) {
  if (GlesContext *gc = renderer(ac)) Gles_setCullMode(gc, mode);
}

void AlienGpu_setModelTexture(Alien_Context *ac, unsigned gpuImage) {
  if (GlesContext *gc = renderer(ac)) Gles_setModelTexture(gc, gpuImage);
}

void AlienGpu_setModelVertexBuffer(Alien_Context *ac, unsigned vertexBuffer,
                                   AlienVertexFormat format, unsigned numVertices) {
  if (GlesContext *gc = renderer(ac)) Gles_setModelVertexBuffer(gc, vertexBuffer, format, numVertices);
}

void AlienGpu_drawModel(Alien_Context *ac, AlienPrimitiveType primitive) {
  if (GlesContext *gc = renderer(ac)) Gles_drawModel(gc, primitive);
}

void AlienGpu_setDepthTest(Alien_Context *ac, AlienDepthMode mode) {
  if (GlesContext *gc = renderer(ac)) Gles_setDepthTest(gc, mode);
}

void AlienGpu_clearDepthBuffer(Alien_Context *ac, int clearDepth) {
  if (GlesContext *gc = renderer(ac)) Gles_clearDepthBuffer(gc, clearDepth);
}

void AlienGpu_setRenderTarget(Alien_Context *ac, unsigned gpuImage) {
  if (GlesContext *gc = renderer(ac)) Gles_setRenderTarget(gc, gpuImage);
}

void AlienGpu_setBlendMode(Alien_Context *ac, AlienBlendMode srcBlend, AlienBlendMode dstBlend) {
  if (GlesContext *gc = renderer(ac)) Gles_setBlendMode(gc, srcBlend, dstBlend);
}

// Reads the frame last drawn (bottom-up in GL) into buffer, top row first,
// as r8g8b8x8 (bytes R, G, B, spare) or b5g6r5. The GL context is bound for
// the read when no frame holds it. Other formats leave the buffer alone.
void AlienGpu_getDisplaySnapshot(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                                 unsigned width, unsigned height, unsigned widthBytes) {
  if (ac == nullptr || ac->glContext == nullptr || buffer == nullptr) return;
  if (format != QuarelScreenFormat_r8g8b8x8 && format != QuarelScreenFormat_b5g6r5) return;
  unsigned bpp = format == QuarelScreenFormat_r8g8b8x8 ? 4 : 2;
  if (width == 0 || height == 0 || widthBytes < width * bpp) return;
  OpenGLContext *gl = ac->glContext;
  if (gl->eglSurface == EGL_NO_SURFACE) return;
  int bound = eglGetCurrentContext() == gl->eglContext;
  if (!bound && bindEGLContext(gl) != 0) return;
  // The read-back buffer is the host's own: a frame of any size must not
  // end the process when memory is short, so a failed allocation reads nothing.
  unsigned char *rgba = (unsigned char *)malloc((size_t)width * height * 4);
  if (rgba == nullptr) {
    if (!bound) releaseEGLContext(gl);
    return;
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (!bound) releaseEGLContext(gl);
  for (unsigned y = 0; y < height; y++) {
    const unsigned char *src = &rgba[(size_t)(height - 1 - y) * width * 4];
    unsigned char *dst = (unsigned char *)buffer + (size_t)y * widthBytes;
    for (unsigned x = 0; x < width; x++, src += 4) {
      if (bpp == 4) {
        memcpy(dst + x * 4, src, 4);
      } else {
        uint16_t v = (uint16_t)((src[0] >> 3) << 11 | (src[1] >> 2) << 5 | src[2] >> 3);
        memcpy(dst + x * 2, &v, 2);
      }
    }
  }
  free(rgba);
}
