/*
 * Resumes Pal_setjmp's frame; 0 becomes 1, unlike a direct call's result.
 */
#include "libraries/platform/runtime/pal_setjmp.h"

void Pal_longjmp(Pal_jmp_buf buffer, int value) { _longjmp(buffer, value == 0 ? 1 : value); }
