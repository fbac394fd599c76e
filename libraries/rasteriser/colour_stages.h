// The b5g6r5 filter stages of the colour filter effects (colour_filter.h):
// a gamma curve, grey and desaturation, each through to a second buffer or
// in place, both computing the same pixels. Pixels are b5g6r5 in and out;
// x and y are unused.
#pragma once

#include <stddef.h>
#include <stdint.h>

void gamma_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride, const void *curve, int32_t x,
                         int32_t y, int32_t width, int32_t rows, void *output,
                         ptrdiff_t outputStride);
void gamma_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *curve, int32_t x,
                             int32_t y, int32_t width, int32_t rows);
void Wasp_Filter_grey_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride, const void *data,
                                    int32_t x, int32_t y, int32_t width, int32_t rows,
                                    void *output, ptrdiff_t outputStride);
void Wasp_Filter_grey_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *data,
                                        int32_t x, int32_t y, int32_t width, int32_t rows);
// data: null or a 32-bit amount 0-256 of the colour kept (0: plain grey).
void Wasp_Filter_desaturate_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride,
                                          const void *data, int32_t x, int32_t y, int32_t width,
                                          int32_t rows, void *output, ptrdiff_t outputStride);
void Wasp_Filter_desaturate_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *data,
                                              int32_t x, int32_t y, int32_t width, int32_t rows);
