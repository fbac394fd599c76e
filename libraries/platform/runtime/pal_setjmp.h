// The engine's non-local jump pair, over the platform's setjmp/longjmp.
//
// Pal_setjmp(buffer) returns 0 when called and the value given to
// Pal_longjmp when the context is resumed (1 when that value is 0). The
// frame that called Pal_setjmp must still be live at the jump, and no object
// with a non-trivial destructor may sit on a frame that the jump leaves.
// Signal masks are not saved.
#pragma once

#include <setjmp.h>

typedef jmp_buf Pal_jmp_buf;

// A jump buffer in a record of its own, for tables that hand buffers out.
struct Pal_JumpBuffer {
  Pal_jmp_buf buffer;
};

// setjmp must be called in the frame that is to be resumed, so this is a
// macro and not a function.
#define Pal_setjmp(buffer) _setjmp(buffer)

[[noreturn]] void Pal_longjmp(Pal_jmp_buf buffer, int value);
