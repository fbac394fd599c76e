// Package Urls: a "pack:" Url carries the Url of a package (a ZIP file) in
// its authority, with "/" written as "," and other reserved characters
// %-escaped, and the name of a part in its path.
#pragma once

struct Url;

// A new Url of the package named by a pack: Url's authority ("," turned
// into "/", %XX decoded); the caller destroys it. 0, 16 for a null
// argument or a Url without an authority, 1 out of memory, 10 when the
// text is no Url.
int PackUri_getAuthorityAsUrl(const struct Url *packUrl, struct Url **packageUrl);
