// Error codes shared by the whole engine.
//
// Every engine function that can fail returns an int: 0 is success, any
// other value a failure; results travel through out-parameters. The small
// generic codes below are used everywhere; a module that needs its own
// failures owns a block of 256 codes (code = block * 256 + n).
//
// Error_ignoreErrOom records an out-of-memory result that had to be dropped
// by a function that cannot return it; the core reads and clears it after
// every scheduler run and reports out of memory to the host.
#pragma once

#include <stdint.h>

enum {
  Error_None = 0,
  Error_OutOfMemory = 1,     // an engine allocation returned null
  Error_BadArgument = 8,     // a value outside its valid set or range
  Error_MissingArgument = 16, // a null pointer where one is required
  Error_NotFound = 19,       // no such key, item or index; end of enumeration
  Error_Shutdown = 51,       // the calling soft thread was asked to shut down

  // Module blocks.
  // Rasteriser and pixel cores (paths, strokes, plotters, scalers, effects).
  Error_Wasp_NoOpenSubpath = 0x100,     // a drawing element with no subpath open
  Error_Wasp_BadJoin = 0x101,           // a stroke join code that does not exist
  Error_Wasp_BadTag = 0x103,            // a path element tag a walk does not accept
  Error_Wasp_UnsupportedFormat = 0x108, // pixel size or format; edge-buffer figure without its buffer
  Error_Wasp_NoPlotter = 0x109,         // no plotter for the pair of formats
  Error_Wasp_PathUnusable = 0x10A,      // a path empty or too tall to scan-convert
  Error_Wasp_ClipMaskResolution = 0x10B, // a clip mask whose resolution differs from the screen's
  Error_Wasp_ClipMaskTooLarge = 0x10C,  // a scaled clip mask over its size limit
  Error_Wasp_ClipMaskNoHitTest = 0x10D, // a clip mask that cannot be hit-tested
  Error_Wasp_ScalerFormats = 0x10E,     // a scaler without support for the pair of formats
  Error_Wasp_ScalerSizes = 0x10F,       // a scaler not applicable to the sizes
  Error_Wasp_FormatPair = 0x110,        // an unsupported pair of formats
  Error_Wasp_BlockTooSmall = 0x111,     // a caller block too small, or an empty source
  Error_Wasp_BudgetTooSmall = 0x113,    // a byte budget below two tiles
  Error_Wasp_EffectInput = 0x114,       // an effect that cannot take its input
  Error_FileSystem = 0x300,
  Error_FileSystem_NotSupported = 0x301,
  Error_FileSystem_TooLarge = 0x305, // more than 4096 bytes in one read or write
  Error_Uconv = 0x400,               // unknown or unsupported encoding
  Error_Uconv_Incomplete = 0x401,
  Error_Uconv_BufferFull = 0x402,
  Error_Uconv_MapAbsent = 0x403,
  Error_Edr = 0x600,
  Error_Edr_DeadHandle = 0x601,     // an object whose reference count is 0, or a null object
  Error_Edr_NotGroup = 0x604,       // a group is needed
  Error_Edr_NotText = 0x605,        // a text object is needed
  Error_Edr_NotImage = 0x606,       // an image object is needed
  Error_Edr_NoParent = 0x608,       // the object has no parent (or is the root group)
  Error_Edr_Closing = 0x60A,        // the document is being destroyed
  Error_Edr_OutOfRange = 0x60B,     // a position or index outside the object
  Error_Edr_BadResolution = 0x60D,  // a path whose resolution is not 0x10000
  Error_Edr_NestedTooDeep = 0x60F,  // views would nest documents seven deep
  Error_Edr_Finalised = 0x610,      // the object is being freed: no new reference
  Error_Edr_NoSaveAsCallback = 0x611,
  Error_Edr_NoEditHook = 0x612,
  Error_Edr_CopyEmpty = 0x618,      // a copy produced no object
  Error_Edr_LastSection = 0x628,
  Error_Edr_RefCountFull = 0x629,   // a claim would overflow the 16-bit reference count
  // Fonts: font map, font files, font streams, glyphs.
  Error_Font_FrameSkip = 0x907, // a skip or read would pass the end of a font stream's frame
  Error_Font_FrameSize = 0x908, // a frame would pass the end of the file, or a read came up short
  Error_Ole = 0xE00,                 // compound files (libraries/word/ole/ole.h)
  Error_Compression = 0x1600,
  Error_Timer_AlreadyRunning = 0x1B00,
  Error_Stream_CannotSeek = 0x3C00,
  Error_Stream_MetaNotSupported = 0x3C02,
  Error_DateParse = 0x4000,
  Error_RwLock_Busy = 0x4200,
  Error_Zip = 0x4500,
  Error_EventTargets = 0x6500,
  Error_XmlParser = 0x7B00,
  Error_XmlWriter = 0x8A00,
  Error_XmlWriter_NoElement = 0x8A01,
  Error_XmlWriter_NoTag = 0x8A02,
  Error_CmdProc_Frozen = 0x9500,
  Error_CmdProc_NotReady = 0x9501
};

// Block of a code and its number inside the block.
#define ERROR_BLOCK(code) ((code) >> 8)

// The platform binding of the dropped out-of-memory word.
uint32_t *Error_Plat_getIgnoreErrOom(void);
// Records that a code 1 was dropped.
void Error_setIgnoreErrOom(void);
// Error_setIgnoreErrOom when code is 1; nothing otherwise.
void Error_signalOomIfOom(int code);
// Reads and clears the dropped out-of-memory word.
int Error_readIgnoreErrOom(void);
// Aborts the engine (Pal_abort) without printing when value is nonzero.
void Error_fatalNoDebug(int value);
// The 16-bit template attached to engine errors, placeholders unexpanded.
// A constant: callers copy it when they need their own.
const uint16_t *Error_format(void);
