/*
 * Opens the system's EGL and OpenGL ES 1 libraries at run time and defines functions with the same
 * names that forward to them. One macro list is expanded three times: into a table of function
 * pointers, into the lookups that fill it and into the forwarding functions, so the three stay in
 * step. The load runs once, started by GlLibs_load or by the first forwarded call, and its result
 * holds for the life of the process. A caller that wants to survive a missing library must check
 * GlLibs_load before its first GL call, because a forwarded call after a failed load aborts.
 */
#include "alien-common/gl_libs.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

// Every EGL and GL function the hosts call: library, result, name,
// parameters, arguments.
#define GL_LIBS_FUNCTIONS(F) \
  F(Egl, EGLBoolean, eglBindAPI, (EGLenum api), (api)) \
  F(Egl, EGLBoolean, eglChooseConfig, (EGLDisplay dpy, const EGLint *attrib_list, EGLConfig *configs, EGLint config_size, EGLint *num_config), (dpy, attrib_list, configs, config_size, num_config)) \
  F(Egl, EGLContext, eglCreateContext, (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint *attrib_list), (dpy, config, share_context, attrib_list)) \
  F(Egl, EGLSurface, eglCreatePbufferSurface, (EGLDisplay dpy, EGLConfig config, const EGLint *attrib_list), (dpy, config, attrib_list)) \
  F(Egl, EGLSurface, eglCreatePlatformWindowSurface, (EGLDisplay dpy, EGLConfig config, void *native_window, const EGLAttrib *attrib_list), (dpy, config, native_window, attrib_list)) \
  F(Egl, EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx)) \
  F(Egl, EGLBoolean, eglDestroySurface, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  F(Egl, EGLContext, eglGetCurrentContext, (void), ()) \
  F(Egl, EGLint, eglGetError, (void), ()) \
  F(Egl, EGLDisplay, eglGetPlatformDisplay, (EGLenum platform, void *native_display, const EGLAttrib *attrib_list), (platform, native_display, attrib_list)) \
  F(Egl, __eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char *procname), (procname)) \
  F(Egl, EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint *major, EGLint *minor), (dpy, major, minor)) \
  F(Egl, EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx), (dpy, draw, read, ctx)) \
  F(Egl, EGLBoolean, eglReleaseThread, (void), ()) \
  F(Egl, EGLBoolean, eglSwapBuffers, (EGLDisplay dpy, EGLSurface surface), (dpy, surface)) \
  F(Egl, EGLBoolean, eglTerminate, (EGLDisplay dpy), (dpy)) \
  F(Gles, void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer)) \
  F(Gles, void, glBindTexture, (GLenum target, GLuint texture), (target, texture)) \
  F(Gles, void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor)) \
  F(Gles, void, glBufferData, (GLenum target, GLsizeiptr size, const void *data, GLenum usage), (target, size, data, usage)) \
  F(Gles, void, glClear, (GLbitfield mask), (mask)) \
  F(Gles, void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  F(Gles, void, glClearDepthf, (GLfloat d), (d)) \
  F(Gles, void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha)) \
  F(Gles, void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  F(Gles, void, glCullFace, (GLenum mode), (mode)) \
  F(Gles, void, glDeleteBuffers, (GLsizei n, const GLuint *buffers), (n, buffers)) \
  F(Gles, void, glDeleteTextures, (GLsizei n, const GLuint *textures), (n, textures)) \
  F(Gles, void, glDepthFunc, (GLenum func), (func)) \
  F(Gles, void, glDisable, (GLenum cap), (cap)) \
  F(Gles, void, glDisableClientState, (GLenum array), (array)) \
  F(Gles, void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count)) \
  F(Gles, void, glEnable, (GLenum cap), (cap)) \
  F(Gles, void, glEnableClientState, (GLenum array), (array)) \
  F(Gles, void, glGenBuffers, (GLsizei n, GLuint *buffers), (n, buffers)) \
  F(Gles, void, glGenTextures, (GLsizei n, GLuint *textures), (n, textures)) \
  F(Gles, GLenum, glGetError, (void), ()) \
  F(Gles, void, glGetIntegerv, (GLenum pname, GLint *data), (pname, data)) \
  F(Gles, const GLubyte *, glGetString, (GLenum name), (name)) \
  F(Gles, void, glLoadIdentity, (void), ()) \
  F(Gles, void, glLoadMatrixf, (const GLfloat *m), (m)) \
  F(Gles, void, glMatrixMode, (GLenum mode), (mode)) \
  F(Gles, void, glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f), (l, r, b, t, n, f)) \
  F(Gles, void, glPixelStorei, (GLenum pname, GLint param), (pname, param)) \
  F(Gles, void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels), (x, y, width, height, format, type, pixels)) \
  F(Gles, void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height)) \
  F(Gles, void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  F(Gles, void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels), (target, level, internalformat, width, height, border, format, type, pixels)) \
  F(Gles, void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
  F(Gles, void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels), (target, level, xoffset, yoffset, width, height, format, type, pixels)) \
  F(Gles, void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void *pointer), (size, type, stride, pointer)) \
  F(Gles, void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

namespace {

// soname is the name given to dlopen. handle is null until load opens the library, and is then
// what the dlsym lookups search.
struct Library {
  const char *soname;
  void *handle;
};

// The order must match the enum below, whose values index this array: the first column of the
// function list, Egl or Gles, picks the library in which a function is looked up.
Library libraries[2] = {{"libEGL.so.1", nullptr}, {"libGLESv1_CM.so.1", nullptr}};
enum { Egl = 0, Gles = 1 };

// One pointer per entry of the list, null until load fills it.
struct Functions {
// Turns an entry into a pointer member; eglGetError, for example, becomes
// EGLint(*eglGetError)(void);.
#define GL_LIBS_SLOT(lib, result, name, params, args) result(*name) params;
  GL_LIBS_FUNCTIONS(GL_LIBS_SLOT)
#undef GL_LIBS_SLOT
};

Functions functions;
pthread_once_t once = PTHREAD_ONCE_INIT;
// 0 once every function has been found, -1 before that and after a failure. It is written only
// inside load and read only after pthread_once has returned, so it needs no lock of its own.
int loaded = -1;

// Runs at most once, through pthread_once. A failure returns early with loaded still -1, and there
// is no second try: later callers get the same answer without a new message from here.
void load(void) {
  for (Library &l : libraries) {
    // Global, as a library the program was linked with would be: the
    // drivers EGL loads find what they look for in it.
    l.handle = dlopen(l.soname, RTLD_NOW | RTLD_GLOBAL);
    if (l.handle == nullptr) {
      // dlerror may return null, which must not reach the %s below.
      const char *why = dlerror();
      fprintf(stderr, "gl-libs: %s cannot be loaded: %s\n", l.soname, why != nullptr ? why : "?");
      return;
    }
  }
  // Keeps the first missing name for the message; the remaining lookups still run.
  const char *missing = nullptr;
// dlsym gets the library's own handle, so it searches that library and its dependencies rather
// than the whole program. A search of the global scope could find the forwarding function of the
// same name defined below, which would then call itself without end.
#define GL_LIBS_FIND(lib, result, name, params, args) \
  functions.name = (result(*) params)dlsym(libraries[lib].handle, #name); \
  if (functions.name == nullptr && missing == nullptr) missing = #name;
  GL_LIBS_FUNCTIONS(GL_LIBS_FIND)
#undef GL_LIBS_FIND
  if (missing != nullptr) {
    fprintf(stderr, "gl-libs: the EGL and GL libraries have no %s\n", missing);
    return;
  }
  // Reached only with both libraries open and every pointer set, so gl() never hands out a partly
  // filled table.
  loaded = 0;
}

// The library's functions; a call before a load that failed has nothing to
// call and ends the process.
const Functions &gl(void) {
  // Also starts the load when GlLibs_load was not called first. If another thread is in the middle
  // of loading, this waits until it is done.
  pthread_once(&once, load);
  if (loaded != 0) {
    fprintf(stderr, "gl-libs: a GL function was called without its library\n");
    abort();
  }
  return functions;
}

} // namespace

int GlLibs_load(void) {
  pthread_once(&once, load);
  return loaded;
}

// For glGetError this makes a function whose body is return gl().glGetError ();. The same form
// serves the void entries, since C++ lets a void function return a void expression. A further GL
// function needs only a new line in the list, with its parameters and arguments in the same order.
#define GL_LIBS_CALL(lib, result, name, params, args) \
  extern "C" result name params { return gl().name args; }
GL_LIBS_FUNCTIONS(GL_LIBS_CALL)
#undef GL_LIBS_CALL
