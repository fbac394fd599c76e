// OAuth 1.0 signing: base strings and signatures against oauthlib, the
// header and query forms byte for byte with the self-test's fixed nonce and
// timestamp, and the engine's signer table.
#include "libraries/network/cloud/oauth_client.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/cloud/oauth_params.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Signs requests with OAuthClient and OAuthSigner and checks the headers, query strings and base
// strings that result. The fixture puts a CloudTest in the network slot, which fixes nonce and
// timestamp so that signatures can be compared. One test signs a table of requests and has
// oauthlib compute the same values in a Python process; others compare exact text. The signer test
// registers clients by host and watches which requests gain a header. Strings returned by the
// engine are freed through take().
Url *makeUrl(const std::string &text) { return Url_createFromUtf8(text.c_str()); }

// Copies and frees an engine string. A null shows as "(null)" and so differs from an empty result.
std::string take(char *s) {
  std::string out = s != nullptr ? s : "(null)";
  Pal_Mem_free(s);
  return out;
}

std::string encode(const std::string &text) {
  char *e = nullptr;
  OAuth_encode(text.c_str(), &e);
  return take(e);
}

// A request without header lines has a null header, which is turned into an empty string so that
// tests can compare and search it.
std::string headersOf(const Url *url) { return Url_getHeader(url) != nullptr ? Url_getHeader(url) : ""; }

// The value of name="..." in an Authorization line, percent-decoded.
std::string headerValue(const std::string &line, const std::string &name) {
  // The equals sign and quote belong to the search text, so oauth_signature does not stop at
  // oauth_signature_method, which comes earlier in the line.
  size_t at = line.find(name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  std::string raw = line.substr(at, line.find('"', at) - at), out;
  for (size_t i = 0; i < raw.size(); i++) {
    // Three characters become one: the "=" that ends a base64 signature arrives as %3D. A percent
    // sign without two characters after it is copied as it is.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out += (char)strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

class OAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = KeldaTest_context();
    Network_slot(ctx)->cloudTest = (CloudTest *)Pal_Mem_calloc(1, sizeof(CloudTest)); // fixed nonce and timestamp
  }
  void TearDown() override {
    CloudTest_destroy(&Network_slot(ctx)->cloudTest);
    // Also clears a signer that a test left in the slot when it stopped early, so the next test
    // starts without one.
    OAuthSigner_finalise(ctx);
  }
  Kelda_Context *ctx = nullptr;
};

// An empty token means a request without a token, and a null tokenSecret means that no token
// secret is given.
struct Request {
  const char *method, *url, *key, *secret, *token, *tokenSecret;
  const char *header; // extra header lines already on the request
};

// The rows cover what changes the base string or the key: escaped and repeated characters, default
// ports 443 and 80, a port that has to stay, a "+" in a query, upper and lower case names that
// must sort by byte, and secrets that need encoding. The last one already carries an Authorization
// line.
const Request Requests[] = {
    {"GET", "https://api.example.com/1/files?path=%2Fa%20b&list=true", "ckey", "csecret", "tok", "tsecret", nullptr},
    {"GET", "https://api.example.com:443/p", "ckey", "csecret", "", nullptr, nullptr},
    {"GET", "http://api.example.com:80/p", "ckey", "c&s", "tok", "t s", nullptr},
    {"POST", "http://upload.example.com:8080/put/x.txt?q=a+b&Z=1&a=2", "k y", "sec", "t~k", "ts", nullptr},
    {"GET", "https://api.example.com/q?UPPER=1&lower=2&Mixed=%C3%A9", "ckey", "csecret", "tok", "tsecret",
     "Authorization: Bearer xyz\r\n"},
};

TEST_F(OAuth, BaseStringsAndSignaturesAgreeWithOauthlib) {
  std::vector<std::string> bases, signatures;
  std::string input;
  for (const Request &r : Requests) {
    OAuthClient *client = nullptr;
    ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_Sign, r.key, r.secret, &client), 0);
    ASSERT_EQ(OAuthClient_setTokenWithSecret(client, r.token, r.tokenSecret), 0);
    Url *url = makeUrl(r.url);
    ASSERT_NE(url, nullptr);
    if (strcmp(r.method, "POST") == 0) Url_setMethod(url, 1);
    if (r.header != nullptr) Url_addHeaders(url, r.header);
    ASSERT_EQ(OAuthClient_signUrl(client, url), 0) << r.url;
    // Built after signing, from the client's own request parameters, so it describes the request
    // whose signature is read from the header below.
    bases.push_back(take(OAuth_getSignatureBaseString(url, OAuthClient_getRequestParameters(client))));
    signatures.push_back(headerValue(headersOf(url), "oauth_signature"));
    // One line per request with six fields separated by tabs. A null secret is written as an empty
    // field, so the script can always split into six. No value in the table may contain a tab or a
    // line break.
    input += std::string(r.method) + "\t" + r.url + "\t" + r.key + "\t" + r.secret + "\t" + r.token + "\t" +
             (r.tokenSecret != nullptr ? r.tokenSecret : "") + "\n";
    Url_destroy(url);
    OAuthClient_destroy(&client);
  }
  char path[] = "/tmp/kelda-oauth-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, input.data(), input.size()), (ssize_t)input.size());
  close(fd);
  // For each input line the script prints the base string and then the signature. It adds the same
  // fixed timestamp and nonce that the client uses, and leaves out oauth_token when the token is
  // empty.
  const char *script =
      "import sys\n"
      "from urllib.parse import urlsplit\n"
      "from oauthlib.oauth1.rfc5849 import signature as s\n"
      "for line in open(sys.argv[1]):\n"
      " m,u,k,cs,t,ts=line.rstrip('\\n').split('\\t')\n"
      " p=s.collect_parameters(uri_query=urlsplit(u).query)\n"
      " p+=[('oauth_consumer_key',k),('oauth_signature_method','HMAC-SHA1'),('oauth_timestamp','1282811046'),"
      "('oauth_nonce','6820357146285093624'),('oauth_version','1.0')]\n"
      " if t: p.append(('oauth_token',t))\n"
      " b=s.signature_base_string(m,s.base_string_uri(u),s.normalize_parameters(p))\n"
      " print(b); print(s.sign_hmac_sha1(b,cs,ts))\n";
  // The script travels in an environment variable because it is full of quotes. The shell expands
  // the variable inside double quotes and does not interpret its content again.
  setenv("KELDA_OAUTH_SCRIPT", script, 1);
  // Error output is merged in, so a failed import appears among the lines that the skip check
  // reads.
  FILE *out = popen(("/usr/bin/python3 -c \"$KELDA_OAUTH_SCRIPT\" " + std::string(path) + " 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::vector<std::string> lines;
  char buf[4096];
  while (fgets(buf, sizeof buf, out) != nullptr) {
    std::string l = buf;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  int status = pclose(out);
  unlink(path);
  // Only a missing module or no output at all skips the test. Another failure of the script goes
  // on to the count check, which shows its first line.
  if (status != 0 && (lines.empty() || lines[0].find("No module") != std::string::npos))
    GTEST_SKIP() << "no python3-oauthlib";
  ASSERT_EQ(lines.size(), 2 * bases.size()) << (lines.empty() ? "" : lines[0]);
  for (size_t i = 0; i < bases.size(); i++) {
    EXPECT_EQ(bases[i], lines[2 * i]) << Requests[i].url;
    EXPECT_EQ(signatures[i], lines[2 * i + 1]) << Requests[i].url;
  }
}

TEST_F(OAuth, HeaderAndQueryFormsAreExact) {
  OAuthClient *client = nullptr;
  ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_Sign, "ckey", "csecret", &client), 0);
  ASSERT_EQ(OAuthClient_setTokenWithSecret(client, "tok", "tsecret"), 0);
  Url *url = makeUrl("https://api.example.com/1/files?path=%2Fa%20b");
  ASSERT_EQ(OAuthClient_signUrl(client, url), 0);
  std::string header = headersOf(url);
  // headerValue decodes the signature, so it is encoded again in the expected text. This test
  // fixes the order and punctuation; the signature's value is compared with oauthlib elsewhere.
  std::string signature = headerValue(header, "oauth_signature");
  EXPECT_EQ(header,
            "Authorization: OAuth oauth_token=\"tok\", oauth_consumer_key=\"ckey\", oauth_version=\"1.0\", "
            "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1282811046\", "
            "oauth_nonce=\"6820357146285093624\", oauth_signature=\"" +
                encode(signature) +
                "\"\r\n");
  // The same request signed in query form carries the same signature.
  EXPECT_EQ(take(OAuthClient_signUrlString(client, "https://api.example.com/1/files?path=%2Fa%20b")),
            "https://api.example.com/1/files?path=%2Fa%20b&oauth_token=tok&oauth_consumer_key=ckey&"
            "oauth_version=1.0&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1282811046&"
            "oauth_nonce=6820357146285093624&oauth_signature=" +
                encode(signature));
  // Without a token secret the key ends with "&".
  EXPECT_EQ(take(OAuth_getSigningKey("a b", nullptr)), "a%20b&");
  Url_destroy(url);
  OAuthClient_destroy(&client);
}

TEST_F(OAuth, FormsAndQueriesDecode) {
  // The leading "?" is skipped, a name without "=" gets an empty value, and the later of two equal
  // names wins. That leaves the four keys a, b, flag and c.
  StringMap *map = OAuth_decodeFormFromString("?a=1&b=x%20y&flag&&c=3&a=9");
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ((const char *)StringMap_get(map, "a"), "9");
  EXPECT_STREQ((const char *)StringMap_get(map, "b"), "x y");
  EXPECT_STREQ((const char *)StringMap_get(map, "flag"), "");
  EXPECT_STREQ((const char *)StringMap_get(map, "c"), "3"); // separators in a row are skipped
  EXPECT_EQ(StringMap_size(map), 4);
  StringMap_destroy(&map);
  // Null input gives an empty map, not a null one, and the caller destroys it like any other.
  map = OAuth_decodeFormFromString(nullptr);
  EXPECT_EQ(StringMap_size(map), 0);
  StringMap_destroy(&map);
  // The first parameter is joined with "?" when the address has no query yet and with "&" when it
  // has one.
  EXPECT_EQ(take(OAuth_addQueryParameters1("http://h/p", "a", "1")), "http://h/p?a=1");
  EXPECT_EQ(take(OAuth_addQueryParameters2("http://h/p?x=0", "a", "1", "b", "2")), "http://h/p?x=0&a=1&b=2");
}

// Kept outside the test because the capture callback is a plain function. The test that uses it
// clears it first.
std::string debugText;
void capture(const char *text, void *) { debugText += text; }

TEST_F(OAuth, TheSignerChoosesRequestsByHost) {
  OAuthSigner *signer = nullptr;
  ASSERT_EQ(OAuthSigner_create(ctx, &signer), 0);
  EXPECT_EQ(Network_slot(ctx)->oauthSigner, signer);
  OAuthClient *client = nullptr;
  ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_Sign, "ckey", "csecret", &client), 0);
  ASSERT_EQ(OAuthSigner_setClient(signer, "api.example.com", client), 0);
  ASSERT_EQ(OAuthSigner_setClient(signer, "files.example.com:8443", client), 0);
  // The star stands for exactly one label: a.cdn.example.com matches and b.a.cdn.example.com does
  // not.
  ASSERT_EQ(OAuthSigner_setClient(signer, "*.cdn.example.com", client), 0);
  struct Case {
    const char *url;
    const char *header;
    bool signedUrl;
  } cases[] = {
      {"https://api.example.com/x", nullptr, true},
      {"http://api.example.com/x", nullptr, false}, // never in clear
      {"https://files.example.com:8443/x", nullptr, true},
      {"https://files.example.com/x", nullptr, false}, // the entry names a port
      {"https://a.cdn.example.com/x", nullptr, true},
      {"https://b.a.cdn.example.com/x", nullptr, false}, // two labels below
      {"https://other.example.com/x", nullptr, false},
      {"https://api.example.com/x", "Authorization: Bearer abc\r\n", false},
  };
  for (const Case &c : cases) {
    Url *url = makeUrl(c.url);
    if (c.header != nullptr) Url_addHeaders(url, c.header);
    std::string before = headersOf(url);
    // The call also returns 0 when it decides not to sign, so only the change in the headers shows
    // whether it did.
    EXPECT_EQ(OAuthSigner_signUrl(signer, url), 0) << c.url;
    EXPECT_EQ(headersOf(url) != before, c.signedUrl) << c.url;
    Url_destroy(url);
  }
  OAuthClient_destroy(&client); // the table keeps its own references
  // A null client removes the entry for that host. The signer stays in the slot while an entry
  // remains and leaves it with the last one, after which the local pointer is not used again.
  ASSERT_EQ(OAuthSigner_setClient(signer, "api.example.com", nullptr), 0);
  ASSERT_EQ(OAuthSigner_setClient(signer, "files.example.com:8443", nullptr), 0);
  EXPECT_EQ(Network_slot(ctx)->oauthSigner, signer);
  ASSERT_EQ(OAuthSigner_setClient(signer, "*.cdn.example.com", nullptr), 0); // the last one
  EXPECT_EQ(Network_slot(ctx)->oauthSigner, nullptr);
}

TEST_F(OAuth, FixedHeaderClientsAddTheirHeaderOnce) {
  // For this kind of client the key argument is a complete header line with its line break, and it
  // is added to the request unchanged.
  const char *token = "Authorization: GoogleLogin auth=SECRET-TOKEN\r\n";
  OAuthClient *client = nullptr;
  ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_FixedHeader, token, nullptr, &client), 0);
  debugText.clear();
  Pal_Debug_setCapture(capture, nullptr);
  Url *url = makeUrl("https://docs.example.com/feeds/x?alt=json&secret=q");
  ASSERT_EQ(OAuthClient_signUrl(client, url), 0);
  EXPECT_EQ(headersOf(url), std::string("GData-Version: 3.0\r\n") + token);
  Url_destroy(url);
  url = makeUrl("https://docs.example.com/feeds/y");
  // The version line is already present, so signing must add only the token and not a second
  // version line.
  Url_addHeaders(url, "GData-Version: 3.0\r\n");
  ASSERT_EQ(OAuthClient_signUrl(client, url), 0);
  EXPECT_EQ(headersOf(url), std::string("GData-Version: 3.0\r\n") + token);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(debugText.find("SECRET"), std::string::npos);
  EXPECT_EQ(debugText.find("secret=q"), std::string::npos);
  // The debug text has to name the address, or the two checks above would pass merely because
  // nothing was logged.
  EXPECT_NE(debugText.find("docs.example.com/feeds/x"), std::string::npos);
  Url_destroy(url);
  OAuthClient_destroy(&client);
  // Mode 1 signs nothing and only reports a key.
  ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_NoSigning, "k", nullptr, &client), 0);
  url = makeUrl("https://docs.example.com/");
  EXPECT_EQ(OAuthClient_signUrl(client, url), 0);
  EXPECT_EQ(headersOf(url), "");
  Url_destroy(url);
  OAuthClient_destroy(&client);
  // Signing needs a secret: creation fails without one and leaves the client pointer null.
  EXPECT_NE(OAuthClient_create(ctx, OAuthClient_Sign, "k", nullptr, &client), 0);
  EXPECT_EQ(client, nullptr);
}

} // namespace
