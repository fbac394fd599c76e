// The DrawingML layer: the markup of shapes, pictures, themes and text
// bodies that the .docx, .xlsx and .pptx readers meet, turned into document
// objects. This header holds the layer's error codes, its start and stop
// hooks, the picture reader and the keyword maps between DrawingML and the
// style system. Colours are in drawingml_color.h, themes in
// drawingml_theme.h, drawing contexts and their emission in
// drawingml_autoshape.h, the drawing builder in drawingml_escher.h and text
// bodies and date fields in drawingml_text.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Kelda_Context;
struct Url;
struct Image_Handle;

enum {
  Drawingml_Error_BadColour = Error_Drawingml + 0,     // 32768: missing attribute, unknown name, bad markup
  Drawingml_Error_BadArgument = Error_Drawingml + 1,   // 32769: null or invalid argument
  Drawingml_Error_BadFrame = Error_Drawingml + 2,      // 32770: graphic frame without transform or content
  Drawingml_Error_BadState = Error_Drawingml + 3,      // 32771: an event the context's state refuses
  Drawingml_Error_NullArgument = Error_Drawingml + 4,  // 32772: null argument (colours, themes)
  Drawingml_Error_ColourScheme = Error_Drawingml + 5,  // 32773: colour scheme storage
  Drawingml_Error_FontScheme = Error_Drawingml + 6,    // 32774: font scheme storage
  Drawingml_Error_NoColour = Error_Drawingml + 7,      // 32775: colour index or name not in the scheme
  Drawingml_Error_NoTypeface = Error_Drawingml + 8,    // 32776: no typeface for a font name
  Drawingml_Error_Table = Error_Drawingml + 9,         // 32777: table markup
  Drawingml_Error_Chart = Error_Drawingml + 10         // 32778: chart markup
};

// Nothing to set up or release; the OOXML agent calls them as it starts and
// stops.
void *Drawingml_initialise(void);
void Drawingml_finalise(void *handle);

// Picture kinds of Drawingml_readBlip.
enum { Drawingml_Blip_Jpeg = 1, Drawingml_Blip_Bitmap = 2, Drawingml_Blip_Metafile = 4 };

// Largest metafile read whole into memory.
enum { Drawingml_MaxMetafileBytes = 32 << 20 };

// Reads the picture at url by its extension: JPEG-like kinds (1) and other
// bitmaps (2) are decoded into *image (the caller owns it) with a one-byte
// placeholder in *data and *size 1; metafiles (4) give their bytes in *data
// (owned) and their count in *size, read up to the size the file reports
// (at most Drawingml_MaxMetafileBytes). Other types give 0 and leave the
// outputs untouched. Errors of the file and image layers are returned.
int Drawingml_readBlip(struct Kelda_Context *context, const struct Url *url, int *kind, struct Image_Handle **image,
                       unsigned char **data, uint32_t *size);

// The style value of a DrawingML underline (KeldaUnderlineType) or
// automatic-numbering (ListStyleType) keyword; 0 for an unknown keyword or
// another property type. Keywords compare exactly.
int Drawingml_Enums_toEdr(int32_t propertyType, const char *keyword);
// The keyword of a style value, or null.
const char *Drawingml_Enums_fromEdr(int32_t propertyType, int value);
