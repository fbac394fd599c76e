// The WBMP decoder alone behind the image framework (fuzz_image_format.h).
// Seeds: the corpus's wbmp/ folder.
#include "libraries/images/wbmp/wbmp_decoder.h"
#define FUZZ_IMAGE_DECODER Image_Wbmp_getDecoder
#include "fuzz/fuzz_image_format.h"
