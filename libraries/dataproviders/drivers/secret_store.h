// The secret store: sign-in tokens and their secrets kept apart from the
// databases, one file per account ("<settings folder>/secrets/<account>")
// in a folder only its owner may enter (0700), each file readable by its
// owner alone (0600). A file holds two lines, the token and the secret.
// Without a settings folder nothing is kept.
#pragma once

struct Kelda_Context;

// Writes the account's token and secret; a null value keeps the one
// stored, an empty one clears it. 0, DataProvider_Err_Open when there is
// no settings folder, DataProvider_Err_NotSupported for an account name
// other than letters and digits or a value holding a line break, or the
// file service's code.
int SecretStore_write(struct Kelda_Context *engine, const char *account, const char *token, const char *secret);
// The account's token and secret (new strings, null when none is stored).
// 0 also when nothing is stored; out of memory is 1.
int SecretStore_read(struct Kelda_Context *engine, const char *account, char **token, char **secret);
// Forgets the account's token and secret: 0 also when none was stored.
int SecretStore_erase(struct Kelda_Context *engine, const char *account);
