// Property modifiers (sprms): the walk over a list of them (grpprl), the
// translation of Word 6/95 one-byte codes and of one-modifier piece
// properties into 16-bit codes, the application of a stored list to the
// records being built, and the handlers of each kind (character, paragraph,
// table, picture, section).
//
// A handler gets one modifier at a time and returns 0, Word_Err_SprmGroup
// or Word_Err_SprmUnhandled (both skipped by the walk), Word_Err_SprmShort
// (the walk stops with it) or another error.
#pragma once

#include <stdint.h>

#include "libraries/word/word_doc_info.h"

typedef struct SprmInfo {
  const uint8_t *operand; // first operand byte, after any length prefix
  uint16_t sprm;          // the 16-bit form
  uint16_t ispmd;
  uint8_t fSpec, sgc, spra;
  uint32_t size;          // operand bytes
  uint32_t reserved;
} SprmInfo;

typedef int (*MSWord_SprmHandler)(SprmInfo *sprm, int *stop, void *context);

// 256 entries: the 16-bit code of each Word 6/95 byte, 0xFFFF for none.
extern const uint32_t word60Sprms[256];
// 128 entries: the code of each one-modifier piece index, 0 for none.
extern const uint32_t rgsprmPrm[128];

uint16_t MSWord_Sprm_convertWord80Var1ToSprm(int index);

int MSWord_Sprm_traverseSprmInfo(const uint8_t *grpprl, int32_t length, int wIdent,
                                 MSWord_SprmHandler handler, void *context);

// List kinds.
enum {
  WordUpx_StylePara = 1, WordUpx_Papx = 2, WordUpx_PrmPara = 3, WordUpx_StyleChar = 6,
  WordUpx_Chpx = 7, WordUpx_PrmChar = 8, WordUpx_Sepx = 11, WordUpx_PrmSection = 12
};

// Applies a list of the given kind, whose length prefix the caller has
// checked to lie within its buffer.
int MSWord_Sprm_applyUpxList(WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap, WordPIC *pic,
                             int kind, const uint8_t *list, wordDocInfo *info);
// The same with the bytes available at list: the list's own length is
// clamped to them (a negative or short length gives an empty list).
int MSWord_Sprm_applyUpxListN(WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap, WordPIC *pic,
                              int kind, const uint8_t *list, uint32_t available, wordDocInfo *info);

// A paragraph entry (kind WordUpx_Papx, its bytes available at list)
// applied over pap as it stands, without first copying the entry's style
// into it: for a paragraph whose PAP already holds its style and list level.
int MSWord_Sprm_applyPapxOver(WordPAP *pap, WordTAP *tap, const uint8_t *list, uint32_t available,
                              wordDocInfo *info);

typedef struct WordUpxContext {
  wordDocInfo *info;
  WordSEP *sep;
  WordPAP *pap;
  WordCHP *chp;
  WordTAP *tap;
  WordPIC *pic;
  int kind;
} WordUpxContext;

// The walk's handler for MSWord_Sprm_applyUpxList (context: WordUpxContext).
int convertUpxEntryEdr(SprmInfo *sprm, int *stop, void *context);

// The operand bytes a handler needs at least by the code's size class
// (0 for variable operands, whose handlers say their own).
uint32_t MSWord_Sprm_minimumOperand(const SprmInfo *sprm);

int MSWord_Sprm_CharacterSprmCHP(SprmInfo *sprm, WordCHP *chp, wordDocInfo *info);
int MSWord_Sprm_readSingleBitProperty(wordDocInfo *info, WordCHP *chp, SprmInfo *sprm);
int MSWord_Sprm_ParagraphSprmPAP(SprmInfo *sprm, WordPAP *pap, WordTAP *tap, wordDocInfo *info);
int MSWord_Sprm_TableSprmTAP(SprmInfo *sprm, WordTAP *tap, wordDocInfo *info, int kind);
int MSWord_Sprm_PictureSprmPIC(SprmInfo *sprm, WordPIC *pic, wordDocInfo *info);
int MSWord_Sprm_SectionSprmSEP(SprmInfo *sprm, WordSEP *sep, wordDocInfo *info);

// Applies the property modifier of a piece (its 16-bit prm) as kind 8 to a
// CHP/PIC, 3 to a PAP/TAP or 12 to a SEP, whichever targets are given.
int MSWord_Sprm_applyPrm(uint16_t prm, WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap,
                         WordPIC *pic, wordDocInfo *info);
