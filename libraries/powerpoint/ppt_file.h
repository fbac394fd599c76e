// The presentation container: the "Current User" stream, the chain of user
// edits, the persist directory that maps persist ids to record offsets in
// "PowerPoint Document", and the fixed-layout atoms the reader and saver
// decode.
//
// Every reader takes a record stream positioned at the start of the atom's
// body, reads exactly its fixed layout and returns 0 or an error code; its
// out-parameter is written only on success. Every number taken from the file
// is bounded before use: damaged input gives PPT_Err_Damaged (or the stream's
// own code), never a read outside the stream.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/ppt_error.h"

struct Ole_docFile;
struct Ole_stream;

// Record types.
enum {
  PPT_RT_Document = 1000,
  PPT_RT_DocumentAtom = 1001,
  PPT_RT_Slide = 1006,
  PPT_RT_SlideAtom = 1007,
  PPT_RT_Notes = 1008,
  PPT_RT_Environment = 1010,
  PPT_RT_SlidePersistAtom = 1011,
  PPT_RT_MainMaster = 1016,
  PPT_RT_SlideShowSlideInfoAtom = 1017,
  PPT_RT_DrawingGroup = 1035,
  PPT_RT_Drawing = 1036,
  PPT_RT_FontCollection = 2005,
  PPT_RT_ColorSchemeAtom = 2032,
  PPT_RT_PlaceholderAtom = 3011,
  PPT_RT_OutlineTextRefAtom = 3998,
  PPT_RT_TextHeaderAtom = 3999,
  PPT_RT_TextCharsAtom = 4000,
  PPT_RT_StyleTextPropAtom = 4001,
  PPT_RT_TextMasterStyleAtom = 4003,
  PPT_RT_TextRulerAtom = 4006,
  PPT_RT_TextBytesAtom = 4008,
  PPT_RT_TextSpecialInfoAtom = 4010,
  PPT_RT_FontEntityAtom = 4023,
  PPT_RT_CString = 4026,
  PPT_RT_SlideNumberMetaCharAtom = 4056,
  PPT_RT_HeadersFooters = 4057,
  PPT_RT_SlideListWithText = 4080,
  PPT_RT_UserEditAtom = 4085,
  PPT_RT_CurrentUserAtom = 4086,
  PPT_RT_GenericDateMetaCharAtom = 4088,
  PPT_RT_FooterMetaCharAtom = 4090,
  PPT_RT_PersistDirectoryAtom = 6002
};

enum {
  PPT_HeaderToken_Plain = 0xE391C05Fu,
  PPT_HeaderToken_Encrypted = 0xF3D1C4DFu,
  PPT_DocFileVersion = 0x03F4,
  // Persist ids are 20 bits wide: no table is ever larger.
  PPT_MaxPersistIds = 0x100000
};

// One allocation of lenUserName + 25 bytes; the name ends with a zero byte.
typedef struct PPT_CurrentUser {
  uint32_t size;
  uint32_t headerToken;
  uint32_t offsetToCurrentEdit;
  uint16_t lenUserName;
  uint16_t docFileVersion;
  uint8_t majorVersion;
  uint8_t minorVersion;
  uint16_t reserved;
  uint32_t relVersion;
  char userName[1];
} PPT_CurrentUser;

typedef struct PPT_UserEdit {
  uint32_t lastSlideIdRef;
  uint8_t majorVersion;
  uint8_t minorVersion;
  uint16_t version;
  uint32_t offsetLastEdit;
  uint32_t offsetPersistDirectory;
  uint32_t docPersistIdRef;
  uint32_t persistIdSeed;
  uint32_t lastView;
  uint32_t reserved;
} PPT_UserEdit;

typedef struct PPT_DocumentAtom {
  int32_t slideWidth, slideHeight;
  int32_t notesWidth, notesHeight;
  int32_t zoomNumerator, zoomDenominator;
  uint32_t notesMasterPersistIdRef;
  uint32_t handoutMasterPersistIdRef;
  int32_t firstSlideNumber;
  uint32_t slideSizeType;
  uint32_t fSaveWithFonts;
  uint32_t fOmitTitlePlace;
  uint32_t fRightToLeft;
  uint32_t fShowComments;
} PPT_DocumentAtom;

typedef struct PPT_SlidePersist {
  uint32_t persistIdRef;
  uint32_t flags;
  uint32_t cTexts;
  uint32_t slideId; // bit 31 set for a master
} PPT_SlidePersist;

typedef struct PPT_SlideAtom {
  uint32_t geom;
  uint32_t placeholders[8];
  uint32_t masterIdRef;
  uint32_t notesIdRef;
  uint32_t fMasterObjects;
  uint32_t fMasterScheme;
  uint32_t fMasterBackground;
} PPT_SlideAtom;

typedef struct PPT_Transition {
  uint32_t slideTime;
  uint32_t soundIdRef;
  uint32_t kind;
  uint32_t variant;
  uint32_t flags;
  uint32_t speed;
} PPT_Transition;

typedef struct PPT_HeadersFooters {
  uint32_t unread; // 1 until a container has been decoded into the record
  uint32_t fHasDate;
  uint32_t fHasTodayDate;
  uint32_t fHasUserDate;
  uint32_t fHasSlideNumber;
  uint32_t fHasHeader;
  uint32_t fHasFooter;
  uint32_t formatId;
  uint16_t *userDate; // owned, zero-terminated UTF-16
  uint16_t *footer;
  uint16_t *header;
} PPT_HeadersFooters;

typedef struct PPT_FontEntity {
  uint32_t charSet;
  uint32_t flags;
  uint32_t fontType;
  uint32_t pitch;
  uint32_t family;
  uint16_t name[32];
} PPT_FontEntity;

struct PPT_ParaRun;
struct PPT_CharRun;

// The text slot a TextHeaderAtom starts, with the text and runs that follow
// it in a slide list.
typedef struct PPT_TextSlot {
  uint32_t textType;
  uint8_t instance;          // the header's instance, informative
  uint16_t *text;            // owned, zero-terminated UTF-16, or null
  uint32_t length;           // code units before the terminator
  struct PPT_ParaRun *paraRuns;
  struct PPT_CharRun *charRuns;
} PPT_TextSlot;

int PPT_readCurrentUserAtom(Escher_stream *stream, PPT_CurrentUser **user);
int PPT_readUserEditAtom(Escher_stream *stream, const Escher_RecordHeader *header, PPT_UserEdit *edit);
// Fills table (count slots, preset to -1 by the caller) from the edit chain
// starting at newest; ids at or above count are skipped. The chain stops at
// an edit already visited, keeping what was read.
int PPT_readPsrTable(const PPT_UserEdit *newest, Escher_stream *stream, int32_t *table, uint32_t count);
int PPT_readDocumentAtom(Escher_stream *stream, PPT_DocumentAtom *atom);
int PPT_readSlidePersistAtom(Escher_stream *stream, PPT_SlidePersist *persist);
void PPT_translateSlidePersistAtom(const unsigned char bytes[20], PPT_SlidePersist *persist);
int PPT_readSlideAtom(Escher_stream *stream, PPT_SlideAtom *atom);
int PPT_readSSSlideInfoAtom(Escher_stream *stream, PPT_Transition *transition);
// Maps effect type, direction and speed into transition (kind, variant and
// speed); the variant is left as it was for an unknown effect type.
void PPT_translateTransition(unsigned effectType, unsigned direction, unsigned speed, PPT_Transition *transition);
int PPT_readColorSchemeAtom(Escher_stream *stream, unsigned char colours[32]);
int PPT_readTextHeaderAtom(Escher_stream *stream, PPT_TextSlot *slot);
void PPT_translateTextHeaderAtom(const unsigned char bytes[4], uint32_t *textType);
int PPT_headersFooters_read(PPT_HeadersFooters *hf, Escher_stream *stream, uint32_t length);
void PPT_headersFooters_finalise(PPT_HeadersFooters *hf);
int PPT_parseFontEntities(const unsigned char *body, uint32_t length, PPT_FontEntity **entities, uint32_t *count);
const char *PPT_placeholderIDName(uint32_t kind);
const char *PPT_SSSlideLayoutFlagName(uint32_t geom);
int PPT_placeholder_is_text(uint32_t kind);

// ---- An opened presentation: its two streams, the newest edit, the persist
// table and the Document container.
typedef struct PPT_File {
  struct Ole_stream *currentUserStream;
  struct Ole_stream *documentStream;
  Escher_stream stream; // over documentStream
  PPT_CurrentUser *user;
  PPT_UserEdit edit;    // the newest edit
  int32_t *persist;     // offsets by persist id, -1 where unset
  uint32_t persistCount;
  uint32_t documentOffset; // of the Document container's header
  Escher_RecordHeader documentHeader;
} PPT_File;

// Opens the root storage's stream of an ASCII name.
int PPT_openStream(struct Ole_docFile *doc, const char *name, struct Ole_stream **stream);
// Follows the current user atom and the edit chain to the Document
// container. On failure everything opened is closed again.
int PPT_File_open(struct Ole_docFile *docFile, PPT_File *file);
void PPT_File_close(PPT_File *file);
// The offset of a persist id's record; PPT_Err_Damaged when it has none.
int PPT_File_resolve(const PPT_File *file, uint32_t persistId, uint32_t *offset);
// The SlidePersistAtoms of the Document container's slide list of the given
// instance (0 slides, 1 masters, 2 notes), in file order; an absent list
// gives no entries. The list is the caller's (Pal_Mem_free).
int PPT_File_slideList(PPT_File *file, uint32_t instance, PPT_SlidePersist **list, uint32_t *count);
