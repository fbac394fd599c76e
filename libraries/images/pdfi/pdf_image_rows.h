// Row converters for the samples of PDF images: unpacked samples (one byte
// per sample, components interleaved) into b5g6r5 colour and g8 alpha rows.
// Grey, RGB and CMYK come plain (8-bit samples as they are), scaled (each
// component times a whole-number scale), decoded (offset + sample × scale,
// rounded and clamped to 0..255) or colour-keyed (samples inside every
// component's range become transparent); indexed images look their samples
// up in an RGB palette; stencil masks paint the fill colour where they are
// opaque. Every converter writes width colour pixels and width alpha bytes.
#pragma once

#include <stdint.h>

// decode: a pair {offset, scale} per component (the scaled converters use
// the scales as whole numbers); colourKey: a {minimum, maximum} pair of raw
// sample values per component, or null; fill: the b5g6r5 stencil colour;
// palette: entries of 3 bytes R, G, B.
typedef void (*PDFI_RowFn)(const uint8_t *samples, uint16_t *colour, uint8_t *alpha, int32_t width,
                           const float *decode, const int32_t *colourKey, uint16_t fill, const uint8_t *palette,
                           int32_t paletteEntries);

// The colour of transparent pixels.
enum { PDFI_TransparentColour = 0xEBEF };

void PDFI_gray_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                   const uint8_t *, int32_t);
void PDFI_rgb_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                  const uint8_t *, int32_t);
void PDFI_cmyk_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                   const uint8_t *, int32_t);
void PDFI_gray_S_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                     const uint8_t *, int32_t);
void PDFI_rgb_S_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                    const uint8_t *, int32_t);
void PDFI_cmyk_S_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                     const uint8_t *, int32_t);
void PDFI_gray_D_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                     const uint8_t *, int32_t);
void PDFI_rgb_D_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                    const uint8_t *, int32_t);
void PDFI_cmyk_D_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                     const uint8_t *, int32_t);
void PDFI_gray_CD_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                      const uint8_t *, int32_t);
void PDFI_rgb_CD_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                     const uint8_t *, int32_t);
void PDFI_cmyk_CD_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                      const uint8_t *, int32_t);
// Whole-number offset and scale.
void PDFI_gray_DI_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                      const uint8_t *, int32_t);
// The pair {255, -255}: 0 samples white, others black.
void PDFI_gray_MI_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                      const uint8_t *, int32_t);
// Indices past the palette take its last entry; the colour key applies to
// the index.
void PDFI_palettefn_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                        const uint8_t *, int32_t);
// The same through a table made once per image: PDFI_paletteTable_565
// gives each of the 256 sample values its b5g6r5 colour as
// PDFI_palettefn_565 would, and PDFI_palette16_565 takes the table (256
// uint16_t, passed as the palette) in place of the palette.
void PDFI_paletteTable_565(const uint8_t *palette, int32_t entries, uint16_t table[256]);
void PDFI_palette16_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                        const uint8_t *, int32_t);
// Samples equal to 1 (0 when the first decode value is not 0) are
// transparent; the others take the fill colour.
void PDFI_mask_565(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *, uint16_t,
                   const uint8_t *, int32_t);
// Non-zero samples white and transparent, zero samples the fill colour.
void PDFI_imagemask1_16bit(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *,
                           uint16_t, const uint8_t *, int32_t);
// Zero samples white and transparent, non-zero samples the fill colour.
void PDFI_imagemask0_16bit(const uint8_t *, uint16_t *, uint8_t *, int32_t, const float *, const int32_t *,
                           uint16_t, const uint8_t *, int32_t);

// The same family into 32-bit pixels, red in bits 0-7, green 8-15, blue
// 16-23 (fill likewise); transparent pixels are PDFI_TransparentColour32.
// The alpha row may be null except for the colour-keyed, mask and stencil
// members.
typedef void (*PDFI_RowFn32)(const uint8_t *samples, uint32_t *colour, uint8_t *alpha, int32_t width,
                             const float *decode, const int32_t *colourKey, uint32_t fill, const uint8_t *palette,
                             int32_t paletteEntries);
enum { PDFI_TransparentColour32 = 0x0000EBEF, PDFI_Unpainted32 = 0x0000FFFF };
void PDFI_gray_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_rgb_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_cmyk_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_gray_S_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_rgb_S_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_cmyk_S_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_gray_D_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_rgb_D_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_cmyk_D_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_gray_CD_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_rgb_CD_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_cmyk_CD_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_palettefn_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_mask_888(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_imagemask1_32bit(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
void PDFI_imagemask0_32bit(const uint8_t *, uint32_t *, uint8_t *, int32_t, const float *, const int32_t *, uint32_t,
                const uint8_t *, int32_t);
