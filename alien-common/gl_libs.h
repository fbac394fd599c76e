// The window system's libraries loaded when a window is first made rather
// than at every start: the EGL and OpenGL ES 1 libraries of the system (the
// same ones, by their sonames) are opened by GlLibs_load, and this host's
// calls of their functions go through the functions of the same names that
// gl_libs.cpp defines, which call the library's own. A run that never makes
// a GL context (headless, frames kept in memory) never maps them.
#pragma once

// Opens libEGL and libGLESv1_CM and finds every function the hosts call;
// 0, or -1 (said once on standard error) when a library or one of its
// functions is missing. Loads once; any thread.
int GlLibs_load(void);
