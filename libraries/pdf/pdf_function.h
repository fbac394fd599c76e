// PDF functions: sampled (type 0), exponential (type 2) and stitching
// (type 3) functions of m inputs and n outputs, evaluated straight from their
// dictionaries each time. Outputs are a new array of floats the caller frees
// with Pal_Mem_free; on failure *outputs is null and *outputCount 0.
#pragma once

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
