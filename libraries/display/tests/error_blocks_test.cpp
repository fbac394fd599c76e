// The blocks of the modules above the files library: each module's codes
// lie in the block error.h lists for it, and no two listed blocks are the
// same.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "libraries/display/region/region.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_load.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/ppt_error.h"
#include "libraries/render/image_renderer.h"
#include "libraries/render/renderer.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/word/word_error.h"

namespace {

// Checks two things: the codes given for a module reduce, through ERROR_BLOCK, to that module's
// block, and the blocks in the full list are distinct. Both use EXPECT, so one run reports every
// clash instead of stopping at the first.
TEST(ErrorBlocks, LaterModulesCodesLieInTheirListedBlocks) {
  // One row of the first check. The name serves only to label a failure, since a bare code number
  // would not say which module it came from.
  struct Module {
    const char *name;
    int block;
    std::vector<int> codes;
  };
  // A code is checked only if it is entered here, so one added to a module needs its entry too.
  const Module modules[] = {
      {"renderer", Error_Renderer, {Error_Renderer_BadStyle, Error_Renderer_CostLimit, Error_Renderer_NotAxisAligned}},
      {"styles", Error_Styles,
       {Edr_Style_Error_NotGroup, Edr_Style_Error_GradientStops, Edr_Style_Error_GradientIndex}},
      {"document translation", Error_Cde, {Cde_Error_Aborted, Cde_Error_HandledExternally, Cde_Error_NoExternalHandler}},
      {"regions", Error_Regions, {DispKit_Err_RegionListFull}},
      {"content check", Error_ContentCheck, {File_Err_CheckRestFirst}},
      {"display sets", Error_DisplaySets, {Edr_Display_Error_NoFunction, Edr_Display_Error_NotFound}},
      {"drawing records", Error_Escher,
       {Escher_Err_NoStream, Escher_Err_Malformed, Escher_Err_NoDrawingAtom, Escher_Err_BadBlip, Escher_Err_TooDeep}},
      {"drawing record memory", Error_EscherMemory, {Escher_Err_MemoryEnd}},
      {"word", Error_Word, {Word_Err_Load, Word_Err_CpNotInPiece, Word_Err_SprmShort, Word_Err_FieldOpen}},
      {"presentations", Error_Ppt,
       {PPT_Err_Damaged, PPT_Err_Encrypted, PPT_Err_NoDocumentStream, PPT_Err_NoCurrentUser, PPT_Err_BadMasterList,
        PPT_Err_NotInDictionary, PPT_Err_NotEditableText}},
  };
  for (const Module &m : modules) {
    // A block starts on a multiple of 256, which leaves the low eight bits for the code within it.
    EXPECT_EQ(m.block % 256, 0) << m.name;
    for (int code : m.codes) EXPECT_EQ(ERROR_BLOCK(code), ERROR_BLOCK(m.block)) << m.name << " code " << code;
  }
  // Every block error.h lists, once.
  const int listed[] = {
      Error_Wasp,        Error_FileSystem, Error_Uconv,     Error_Url,          Error_Edr,         Error_Font,
      Error_PSType1,     Error_CMap,       Error_CFF,       Error_Ole,          Error_Layout,      Error_JpegCodec,
      Error_Renderer,    Error_Styles,     Error_Compression, Error_Timer,      Error_Image,       Error_Bmp,
      Error_Wbmp,        Error_Fax,        Error_Gif,       Error_Jpeg,         Error_Pdfi,        Error_Png,
      Error_Ico,         Error_Stream,     Error_Mcf,       Error_DateParse,    Error_RwLock,      Error_Zip,
      Error_PngCreate,   Error_Agents,     Error_Cde,       Error_Regions,      Error_EventTargets, Error_DocTracker,
      Error_ContentCheck, Error_Opc,       Error_XmlParser, Error_XmlWriter,   Error_DisplaySets, Error_CmdProc,
      Error_Pdf,          Error_Wmf,       Error_Ooxml,     Error_OpcUtil,     Error_Wordml,      Error_Spreadsheetml,
      Error_Escher,       Error_EscherMemory, Error_Hangul, Error_Word,
      Error_Formula,      Error_Ppt,       Error_Excel,     Error_NetMan,     Error_Maths,
  };
  std::set<int> blocks;
  // insert() returns false in second when the value is already in the set. The values go through
  // ERROR_BLOCK first, so two constants that differ but fall in one block clash as well.
  for (int block : listed) EXPECT_TRUE(blocks.insert(ERROR_BLOCK(block)).second) << std::hex << block;
}

} // namespace
