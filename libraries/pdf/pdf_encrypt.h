// The standard security handler, revisions 2 and 3: RC4 with MD5-derived
// keys of 40 to 128 bits. Opening a file derives the file key from the empty
// password or from one the user types; strings are then decrypted as the
// lexer reads them and stream data through a decryption stage.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct EStream;

typedef struct PDFSecurity {
  unsigned char owner[32];
  unsigned char user[32];
  int32_t permissions;
  int32_t keyBits;
  int32_t revision;
  unsigned char fileKey[16];
  unsigned char id[64]; // the first file identifier (at most 64 bytes kept)
  size_t idLength;
} PDFSecurity;

// Asks for a password: 0 with *text (engine heap, the asker frees it) and
// *accepted 1 when given, or 5980 when cancelled, or an error.
typedef int (*PDFPasswordRequest)(struct PDFFile *pdf, void *data, char **text, int *accepted);

// Validates the dictionary, finds the key (the empty password, then the
// request) and stores the state in pdf. 0, 5973, 5980 or an error.
int PDFEncrypt_init(struct PDFFile *pdf, PDFObject *dictionary);
void PDFEncrypt_string(struct PDFFile *pdf, PDFStringBody *string, int32_t objectNumber, int32_t generation);
int PDFEncrypt_makeFilter(struct EStream **stage, struct EStream *source, struct PDFFile *pdf, int32_t objectNumber,
                          int32_t generation);
void PDFEncrypt_fin(struct PDFFile *pdf);

void make_enc_key(PDFSecurity *security, const unsigned char *password, size_t length, unsigned char key[16]);
int check_user_password(PDFSecurity *security, const unsigned char *password, size_t length);
int check_owner_password(PDFSecurity *security, const unsigned char *password, size_t length);

// The default request: a confirmation event of kind 4 through the engine
// context's event queue.
int PDFEncrypt_askThroughEvents(struct PDFFile *pdf, void *data, char **text, int *accepted);
