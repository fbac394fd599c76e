// The host's window surface and GL context: EGL and OpenGL ES 1 state in
// one record (the host context's glContext), made at start-up, resized on a
// quarter turn and released at shut-down. The GPU service (AlienGpu_*)
// draws through it.
#pragma once

#include <EGL/egl.h>

#include "alien-common/gles.h"
#include "apps/tablet-alien/src/alien_context.h"

struct OpenGLContext {
  EGLDisplay eglDisplay;
  EGLSurface eglSurface; // none after a resize until the next frame
  EGLConfig eglConfig;
  EGLContext eglContext;
  GlesContext glesContext;
};

// Creates the window (through the platform stand-in, which must be
// initialised), its EGL surface and an OpenGL ES 1 context; fills
// screenWidth and screenHeight. 0 on success, -1 with nothing left behind.
int Tablet_initialiseOpenGLES(Alien_Context *ac);
// Gives the window a new buffer size; the next frame makes a new surface
// (without a GL record only the window changes).
void Tablet_resizeOpenGLES(Alien_Context *ac, int width, int height);
// Shows the engine's screen buffer (width x height pixels of format, rows
// stride bytes apart, top row first) as the window's next frame, stretched
// over the whole window; a pending screenshot is taken of that frame. With
// a memory screen (tablet_memory_screen.h) in place of GL, the frame goes
// there.
void Tablet_showScreenBuffer(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                             int width, int height, int stride);
// Releases everything Tablet_initialiseOpenGLES made; null record accepted.
void Tablet_finaliseOpenGLES(Alien_Context *ac);
