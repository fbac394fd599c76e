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
  Error_None = 0,           // [unreadable] the kind of the generic codes that name no other
  Error_OutOfMemory = 1,     // [too large] out of memory: an engine allocation returned null
  Error_BadArgument = 8,     // a value outside its valid set or range
  Error_MissingArgument = 16, // a null pointer where one is required
  Error_NotFound = 19,       // no such key, item or index; end of enumeration
  Error_Shutdown = 51        // the calling soft thread was asked to shut down
};

// The module blocks. Each module defines its own codes, once, in its header
// as its block plus a number (0..255); a block with a single code is that
// code. A code's kind (Error_Kind_ below) is named in brackets at the start
// of its comment ("// [unsupported] ..."); a code without one takes the
// kind named beside its block here, or is damage. Where enumerators of two
// modules share a code, the header named beside the block names it.
enum {
  Error_Wasp = 0x100,         // Error_Wasp_ (libraries/rasteriser/wasp_error.h)
  Error_FileSystem = 0x300,   // [unreadable] File_Err_ (libraries/files/file.h)
  Error_Uconv = 0x400,        // Uconv_Err_ (libraries/strings/codepages/uconv.h)
  Error_Url = 0x500,          // [unreadable] Url_Err_BadPort (libraries/files/url.h)
  Error_Edr = 0x600,          // the document model
  Error_Font = 0x900,         // Error_Font_ (libraries/fonts/font_error.h)
  Error_PSType1 = 0xB00,      // Error_PSType1_ (libraries/fonts/font_type1.h)
  Error_CMap = 0xC00,         // Error_CMap_ (libraries/fonts/font_cidmap.h)
  Error_CFF = 0xD00,          // Error_CFF_ (libraries/fonts/font_cff.h)
  Error_Ole = 0xE00,          // compound files (libraries/streams/ole/ole.h)
  Error_Word = 0xF00,         // Word_Err_ (libraries/word/word_error.h): .doc files
  Error_Layout = 0x1000,      // Layout_Status_ (libraries/layout/layout_status.h)
  Error_JpegCodec = 0x1200,   // Jpeg_Err_ (libraries/images/jpeg/jpeg_encoder.h)
  Error_Renderer = 0x1300,    // Error_Renderer_ (libraries/render/renderer.h, image_renderer.h)
  Error_Styles = 0x1400,      // Edr_Style_Error_ (libraries/styles/edr_style.h)
  Error_Compression = 0x1600, // ZLib_Error_ (libraries/streams/zlib_glue.h)
  Error_Pdf = 0x1700,         // PDF_Error_ (libraries/pdf/pdf_error.h)
  Error_Ppt = 0x1800,         // PPT_Err_ (libraries/powerpoint/ppt_error.h)
  Error_Timer = 0x1B00,       // Error_Timer_ (libraries/platform/event/event.h)
  Error_Image = 0x1C00,       // Image_Error_ (libraries/images/image.h)
  Error_Bmp = 0x1E00,         // Image_Bmp_Err_ (libraries/images/bmp/bmp_decoder.h)
  Error_Wbmp = 0x1F00,        // Image_Wbmp_Err_ (libraries/images/wbmp/wbmp_decoder.h)
  Error_Fax = 0x2100,         // Image_Fax_Err_ (libraries/images/fax/fax_decoder.h)
  Error_Gif = 0x2200,         // Image_Gif_Err_ (libraries/images/gif/gif_decoder.h)
  Error_Jpeg = 0x2300,        // Image_Jpeg_Err_ (libraries/images/jpeg/jpeg_decoder.h)
  Error_Pdfi = 0x2600,        // Image_Pdfi_Err_ (libraries/images/pdfi/pdfi_decoder.h)
  Error_Png = 0x2700,         // Image_Png_Err_ (libraries/images/png/png_decoder.h)
  Error_Ico = 0x2A00,         // Image_Ico_Err_ (libraries/images/ico/ico_decoder.h)
  Error_Tcp = 0x2D00,         // [unreadable] Tcp_Err_ (libraries/network/tcp.h)
  Error_Excel = 0x3200,       // Excel_Err_ (libraries/excel/xls_reader.h)
  Error_Wmf = 0x3400,         // WMF_Err_ (libraries/wmf/wmf.h)
  Error_Escher = 0x3A00,      // Escher_Err_ (libraries/drawing/escher/escher_stream.h)
  Error_EscherMemory = 0x3B00, // Escher_Err_MemoryEnd: a drawing record's memory stream ran out
  Error_Stream = 0x3C00,      // EStream_Error_ (libraries/streams/estream.h)
  Error_Mcf = 0x3E00,         // theme-package archives (libraries/files/mcf_format.h)
  Error_DateParse = 0x4000,   // a date or time text that does not parse
  Error_RwLock = 0x4200,      // Error_RwLock_ (libraries/platform/thread/pal_rwlock.h)
  Error_Zip = 0x4500,         // Zip_Error_ (libraries/streams/zip.h)
  Error_PngCreate = 0x5000,   // PngCreate_Err_ (libraries/images/png/png_encoder.h)
  Error_Agents = 0x5100,      // AgentList_Err_ (libraries/core/agent_list.h)
  Error_Cde = 0x5300,         // Cde_Error_ (libraries/edr/loading/cde.h, cde_load.h): document translation
  Error_Regions = 0x5900,     // DispKit_Err_ (libraries/display/region/region.h)
  Error_EventTargets = 0x6500, // Event_CbList_Error_ (libraries/platform/event/event_cblist.h)
  Error_Formula = 0x6700,     // SSheet_Err_ (libraries/formula/ssheet_error.h)
  Error_NetMan = 0x6800,      // [unreadable] NetMan_Err_ (libraries/network/netman.h)
  Error_Maths = 0x6A00,       // Math_Err_ (libraries/formula/ssheet_value.h): the numeric routines
  Error_DocTracker = 0x6C00,  // DocTracker_Err_ (libraries/edr/events/edr_doc_tracker.h)
  Error_Hangul = 0x6D00,      // Hangul_Err_ (libraries/hwp/hwp.h)
  Error_ContentCheck = 0x6F00, // the files' content check (File_Err_CheckRestFirst, libraries/files/file.h)
  Error_DbUtil = 0x7100,      // Db_Util_Err_ (libraries/dataproviders/drivers/sqlite_driver.h)
  Error_Ooxml = 0x7600,       // Ooxml_Error_ (libraries/ooxml/ooxml_parser.h)
  Error_Spreadsheetml = 0x7700, // Ssml_Err_ (libraries/spreadsheetml/spreadsheetml.h)
  Error_Opc = 0x7A00,         // Opc_Error_ (libraries/ooxml/opc.h)
  Error_XmlParser = 0x7B00,   // Xml_Error_ (libraries/streams/xml_walk.h)
  Error_Wordml = 0x7D00,      // Wordml_Error_ (libraries/ooxml/wordml/wordml_shared.h)
  Error_Drawingml = 0x8000,   // Drawingml_Error_ (libraries/drawingml/drawingml.h)
  Error_OpcUtil = 0x8100,     // OpcUtil_Error_ (libraries/ooxml/opc_util.h)
  Error_XmlWriter = 0x8A00,   // XmlWriter_Error_ (libraries/streams/xml_writer.h)
  Error_DisplaySets = 0x8C00, // Edr_Display_Error_ (libraries/edr/events/edr_display.h)
  Error_UiControls = 0x8E00,  // UIControl_Err_ (ui/controls/graphics/bitmap.h)
  Error_UiParser = 0x8F00,    // UiParser_Err_ of the UI model file parser
  Error_CmdProc = 0x9500,     // Error_CmdProc_ (libraries/platform/event/command_processor.h)
  Error_DataProvider = 0x9800, // DataProvider_Err_ 0x9801-0x9824 (libraries/dataproviders/dataprovider.h)
  Error_SimpleLib = 0x5C00,   // SimpleLib_Err_ (libraries/simple/simple_lib.h)
  Error_Cookies = 0x3600      // Cookies_Err_ 0x3600-0x3604 (libraries/network/cookies.h)
};

// What a refusal is to a person: the kind of each code in the table of
// names (a code not in it is damage).
enum {
  Error_Kind_Damaged = 0,     // the file's content is damaged or not what its reader expects
  Error_Kind_Unsupported = 1, // a type or version no reader here takes
  Error_Kind_Protected = 2,   // encrypted, or behind a password
  Error_Kind_TooLarge = 3,    // more than the engine's memory or limits hold
  Error_Kind_Unreadable = 4   // the file could not be reached or read
};

// One row of the table of names: the code, its enumerator's name, the
// reason in words and its kind. The table is static data sorted by code.
typedef struct Error_Name {
  int32_t code;
  const char *name;
  const char *text;
  int32_t kind;
} Error_Name;

// Installs the engine's table of names (the composition root does, at
// start; the table stays the caller's and must outlive every lookup). Null
// or a count of 0 leaves only the generic codes above named.
void Error_setNames(const Error_Name *names, int count);
// The row of a code, or null when no table names it.
const Error_Name *Error_findName(int code);
// The kind of a code (Error_Kind_Damaged when it is not named).
int Error_kind(int code);
// The code in words into out (size bytes, always terminated when size is
// not 0): "<name>: <reason>" for a named code; otherwise "unknown error
// <code> (0x<hex>, block 0x<block>, number <n>)". Returns out.
char *Error_describe(int code, char *out, int size);

// Block of a code and its number inside the block.
#define ERROR_BLOCK(code) ((code) >> 8)

// The platform binding of the dropped out-of-memory word.
uint32_t *Error_Plat_getIgnoreErrOom(void);
// Records that a code 1 was dropped.
void Error_setIgnoreErrOom(void);
// Error_setIgnoreErrOom when code is 1. Any other failure dropped this way
// is written to the debug output ("Dropped error <code> (0x<hex>)"), so
// that it does not vanish unseen; 0 does nothing.
void Error_signalOomIfOom(int code);
// Reads and clears the dropped out-of-memory word.
int Error_readIgnoreErrOom(void);
// Aborts the engine (Pal_abort) without printing when value is nonzero.
void Error_fatalNoDebug(int value);
// The 16-bit template attached to engine errors, placeholders unexpanded.
// A constant: callers copy it when they need their own.
const uint16_t *Error_format(void);
