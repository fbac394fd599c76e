// The engine's allocation interface. All engine memory comes from here;
// callers turn a null result into error code 1.
#pragma once

#include <stddef.h>

void *Pal_Mem_malloc(size_t size);
void *Pal_Mem_calloc(size_t count, size_t size);
void *Pal_Mem_realloc(void *pointer, size_t size);
void Pal_Mem_free(void *pointer);
