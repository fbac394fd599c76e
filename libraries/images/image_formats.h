// The built-in decoders, registered together with the image system once it
// has started: GIF, JPEG, BMP, WBMP, PNG and ICO, in that order (a tie in
// recognition goes to the earlier one).
#pragma once

struct Kelda_Context;

// 0, or the first registration's error (1 when a record cannot be made).
int Image_Formats_initialise(struct Kelda_Context *ctx);
