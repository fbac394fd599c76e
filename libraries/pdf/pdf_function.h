// PDF functions: sampled (type 0), exponential (type 2) and stitching
// (type 3) functions of m inputs and n outputs, evaluated straight from their
// dictionaries each time; a sampled function's stream is decoded once and
// its samples kept with the file (PDFFunction_clearCache frees them, as the
// file's close does). Outputs are a new array of floats the caller frees
// with Pal_Mem_free; on failure *outputs is null and *outputCount 0.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

// Stitching functions nest at most this deep.
enum { PDFFunction_MaxDepth = 8, PDFFunction_MaxDimensions = 8 };

// Dispatches on /FunctionType: 0, 2 and 3; any other type is 5983.
int PDFStream_asFunction(struct PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                         int32_t *outputCount, float **outputs);
int PDFFunction_type0(struct PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs);
int PDFFunction_type2(struct PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs);
int PDFFunction_type3(struct PDFFile *pdf, PDFObject *function, int32_t inputCount, const float *inputs,
                      int32_t *outputCount, float **outputs);
// Frees the samples kept for the file's sampled functions; null accepted.
void PDFFunction_clearCache(struct PDFFile *pdf);
// How many sampled functions have their samples kept, and their bytes.
int PDFFunction_cachedSamples(struct PDFFile *pdf, size_t *bytes);
