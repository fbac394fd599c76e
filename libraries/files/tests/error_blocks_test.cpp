// Every module's error codes lie in the block that error.h lists for the
// module, and no two modules share a block. The files library sees every
// module that owns a block so far.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/opc_util.h"
#include "libraries/ooxml/wordml/wordml_shared.h"
#include "libraries/platform/event/command_processor.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/event_cblist.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/powerpoint/ppt_error.h"
#include "libraries/streams/estream.h"
#include "libraries/network/tcp.h"
#include "libraries/streams/xml_walk.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/streams/zip.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// One row of the table: a module's block constant and the codes checked against it. A code added
// to a module but not to its row goes unchecked, so the row has to grow with the module.
struct Module {
  // Printed with a failure so that the row can be found; it takes no part in the comparisons.
  const char *name;
  int block;
  // A block's own value may serve as a code too: the date row lists Error_DateParse both as its
  // block and as its one code.
  std::vector<int> codes;
};

// Walks the table once and gathers blocks and codes in two sets that outlive the rows, so a clash
// between two modules is found as well as one inside a row. The checks are EXPECTs, so one run
// reports all clashes instead of stopping at the first.
TEST(ErrorBlocks, ModuleCodesLieInTheirListedBlocks) {
  const Module modules[] = {
      {"file", Error_FileSystem,
       {File_Err_NoService, File_Err_NotSupported, File_Err_UnknownItem, File_Err_UnknownSetItem,
        File_Err_TooLarge, File_Err_LoanOut, File_Err_NoLoan, File_Err_WrongMode, File_Err_Open,
        File_Err_Read, File_Err_Write, File_Err_Seek, File_Err_Delete, File_Err_Rename,
        File_Err_Copy, File_Err_Truncate, File_Err_Flush, File_Err_InfoByPath,
        File_Err_NotADirectory, File_Err_Refused, File_Err_Offline, File_Err_NotOnlineDocument,
        File_Err_NotMcf, File_Err_Meta, File_Err_MetaByPath, File_Err_LastEnumMeta}},
      {"uconv", Error_Uconv,
       {Uconv_Err_Unsupported, Uconv_Err_Incomplete, Uconv_Err_BufferFull, Uconv_Err_MapAbsent}},
      {"url", Error_Url, {Url_Err_BadPort}},
      {"zlib", Error_Compression,
       {ZLib_Error_InflateInit, ZLib_Error_Inflate, ZLib_Error_InflateEnd, ZLib_Error_InflateReset,
        ZLib_Error_DeflateInit, ZLib_Error_Deflate, ZLib_Error_DeflateEnd,
        ZLib_Error_BadArguments}},
      {"timer", Error_Timer, {Error_Timer_AlreadyRunning}},
      {"estream", Error_Stream,
       {EStream_Error_CannotSeek, EStream_Error_SeekRefused, EStream_Error_MetaNotSupported,
        EStream_Error_BadLzw, EStream_Error_BadAscii85, EStream_Error_RunLengthEnded,
        EStream_Error_BadPredictor}},
      {"date", Error_DateParse, {Error_DateParse}},
      {"rwlock", Error_RwLock, {Error_RwLock_Busy}},
      {"zip", Error_Zip,
       {Zip_Error_Damaged, Zip_Error_NoEndRecord, Zip_Error_NotFound, Zip_Error_Encrypted,
        Zip_Error_WrongMode, Zip_Error_TooLarge}},
      {"event targets", Error_EventTargets,
       {Event_CbList_Error_NoList, Event_CbList_Error_Refused, Event_CbList_Error_Create,
        Event_TargetList_Error_NoList, Event_TargetList_Error_Refused,
        Event_TargetList_Error_Create}},
      {"ooxml", Error_Ooxml,
       {Ooxml_Error_Empty, Ooxml_Error_NoPath, Ooxml_Error_NoMainDocument, Ooxml_Error_NoMainContentType,
        Ooxml_Error_Parse, Ooxml_Error_Strict, Ooxml_Error_Encrypted}},
      {"opc", Error_Opc,
       {Opc_Error_BadPartName, Opc_Error_NotFound, Opc_Error_NoFolder, Opc_Error_Exists, Opc_Error_WrongMode,
        Opc_Error_ReadOnly, Opc_Error_IdExists, Opc_Error_NoNewName}},
      {"opc util", Error_OpcUtil, {OpcUtil_Error_NoName}},
      {"wordprocessingml", Error_Wordml, {Wordml_Error_Misplaced, Wordml_Error_NoDrawingContext}},
      {"xml walk", Error_XmlParser, {Xml_Error_ParserCreate, Xml_Error_NotWellFormed}},
      {"xml writer", Error_XmlWriter,
       {XmlWriter_Error_NoNamespace, XmlWriter_Error_NoElement, XmlWriter_Error_NoStartTag}},
      {"command processor", Error_CmdProc, {Error_CmdProc_Frozen, Error_CmdProc_NotReady}},
      {"tcp", Error_Tcp,
       {Tcp_Err_Network, Tcp_Err_Ssl, Tcp_Err_CreateConnection, Tcp_Err_Closed, Tcp_Err_BadArgument,
        Tcp_Err_NoConnection, Tcp_Err_SendTimeout, Tcp_Err_ReceiveTimeout, Tcp_Err_Prepare,
        Tcp_Err_RetryOnNewSocket, Tcp_Err_TooSlow}},
      {"presentations", Error_Ppt,
       {PPT_Err_Damaged, PPT_Err_Encrypted, PPT_Err_NoDocumentStream, PPT_Err_NoCurrentUser, PPT_Err_BadMasterList,
        PPT_Err_NotInDictionary, PPT_Err_NotEditableText}},
  };
  // Holds what ERROR_BLOCK yields rather than the raw constants, so two constants that differ but
  // fall into one block still collide.
  std::set<int> blocks;
  std::set<int> codes;
  for (const Module &m : modules) {
    // A block constant has to be a multiple of 256: 0x300 leaves 0 and passes, while 0x310 leaves
    // 16 and fails.
    EXPECT_EQ(m.block % 256, 0) << m.name;
    // The second member is false when the set already held the value, so of two rows with one
    // block the later is the one named.
    EXPECT_TRUE(blocks.insert(ERROR_BLOCK(m.block)).second) << m.name << " shares a block";
    for (int code : m.codes) {
      // Both sides go through ERROR_BLOCK, so a code may lie anywhere inside its module's block.
      EXPECT_EQ(ERROR_BLOCK(code), ERROR_BLOCK(m.block)) << m.name << " code " << code;
      // With the blocks distinct, two modules cannot share a code without failing the check above;
      // what this adds is two names of one module that carry the same number.
      EXPECT_TRUE(codes.insert(code).second) << m.name << " code " << code << " defined twice";
    }
  }
  // The generic codes stay below every block.
  for (int generic : {Error_OutOfMemory, Error_BadArgument, Error_MissingArgument, Error_NotFound,
                      Error_Shutdown})
    EXPECT_EQ(ERROR_BLOCK(generic), 0);
}

} // namespace
