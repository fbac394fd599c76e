// The built-in decoders, registered together with the image system once it
// has started: JPEG, PNG and WBMP in this build.
#pragma once

struct Kelda_Context;

// 0, or the first registration's error (1 when a record cannot be made).
int Image_Formats_initialise(struct Kelda_Context *ctx);
