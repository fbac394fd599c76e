// Memory and string functions for application code written against UE2:
// every block an application gets from a UE2 call, or hands back, goes
// through the engine's allocator. Strings are 8-bit, NUL-terminated, UTF-8
// where text is meant; every new string is freed with UE2Mem_free.
#pragma once

#include <stdarg.h>
#include <stddef.h>

void *UE2Mem_malloc(size_t size); // null for size 0
void *UE2Mem_calloc(size_t count, size_t size);
void *UE2Mem_realloc(void *block, size_t size); // size 0 frees and gives null
void UE2Mem_free(void *block);
void *UE2Mem_set(void *block, int byte, size_t length);
void *UE2Mem_copy(void *destination, const void *source, size_t length); // overlap allowed

int UE2String_isValid(const char *s);   // 1 when not null and not empty
size_t UE2String_size(const char *s);   // bytes; 0 for null
// 16-bit units the UTF-8 text decodes to (2 above U+FFFF), stopping at an
// invalid sequence; 0 for null.
size_t UE2String_length(const char *s);
char *UE2String_duplicate(const char *s);
char *UE2String_nDuplicate(const char *s, size_t n);
char *UE2String_duplicateTrimWhitespace(const char *s);
char *UE2String_copy(char *destination, const char *source);
// At most n bytes, the rest of the n filled with NULs; never past n.
char *UE2String_nCopy(char *destination, const char *source, size_t n);
char *UE2String_concatenate(char *destination, const char *source);
// n is the destination's size: appends what fits and always terminates
// inside it.
char *UE2String_nConcatenate(char *destination, const char *source, size_t n);
int UE2String_compare(const char *a, const char *b); // -1, 0 or 1, bytes unsigned
int UE2String_nCompare(const char *a, const char *b, size_t n);
// Strings of different lengths compare by the difference of their lengths;
// equal lengths compare ignoring case.
int UE2String_caseCompare(const char *a, const char *b);
int UE2String_nCaseCompare(const char *a, const char *b, size_t n);
char *UE2String_findChar(const char *s, int c);
char *UE2String_findReverseChar(const char *s, int c);
char *UE2String_substring(const char *s, const char *part);
// 1 when both are non-empty and the first occurrence of prefix starts s.
int UE2String_isPrefix(const char *s, const char *prefix);
char *UE2String_replace(const char *s, const char *oldPart, const char *newPart);
long UE2String_toLong(const char *s, char **end, int base);
double UE2String_toDouble(const char *s, char **end);
int UE2String_snprintf(char *buffer, size_t size, const char *format, ...);
int UE2String_isValidEmail(const char *s);
