"""A stand-in for the cloud services, for the cloud clients' tests.

Listens with TLS only on 127.0.0.1 (the port is printed on the first line)
and serves, by path:
  - the storage REST routes: /0/account/info (a token "quota<N>" gives a
    quota of N bytes, half used), /0/metadata/dropbox/...,
    /0/fileops/..., /0/token, /files/... (with etag), uploads to
    /0/files/dropbox/...;
  - the OAuth token endpoints: /oauth/ (1.0a), /oauth10/ (1.0), /odd/ (a
    token holding "&" and "/"), /fail/ (401);
  - the online-documents sign-in /accounts/ClientLogin, the folder feeds
    of the cloud-folder listings and /feeds/metadata/default;
  - the online-documents feeds: /feeds/default/private/full/<id>,
    /feeds/media/<id> (updates), creates on /feeds/default/private/full and
    /feeds/upload/<folder>, and /feeds/download/... (404 for paths
    starting /feeds/download/missing, 503 for /feeds/download/broken).
GET /0/files/dropbox/<name> serves the file <name> of the folder that the
environment's KELDA_CLOUD_FILES names (404 when it holds none, with the
folder's file ".404" as the error page when there is one); without that
folder, names starting "missing" answer 404 and "broken" 500.
Every request is appended to the log file as one JSON line: method, path,
headers, body (latin-1 text) and "sig", the check of its OAuth signature
with oauthlib ("ok", "bad" or "none").

Arguments: certificate, key, log file, consumer key, consumer secret.
"""
import json
import os
import re
import ssl
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1.rfc5849 import signature as sig
from oauthlib.oauth1.rfc5849 import utils as oautils

CERT, KEY, LOG, CKEY, CSECRET = sys.argv[1:6]
# A sign-in as long@example.test gets a token and a secret longer than one
# file loan (4,096 bytes).
LONG_TOKEN, LONG_SECRET = "tokL" + "t" * 6000 + "x", "secL" + "s" * 5000 + "x"
SECRETS = {"reqtok": "reqsecret", "acctok": "accsecret", "tokT1x": "secS1x", "a&b/c": "odd-secret",
           "fulltok": "fullsecret", LONG_TOKEN: LONG_SECRET}
LOCK = threading.Lock()
STATE = {"10a": False}


def big_listing(n):
    items = []
    for i in range(n):
        items.append({"path": "/big/file%05d.txt" % i, "bytes": i, "is_dir": False, "size": "%d B" % i,
                      "modified": "Tue, 15 Dec 2026 10:00:00 +0000", "icon": "page_white", "revision": i,
                      "thumb_exists": False, "root": "dropbox", "mime_type": "text/plain", "hash": "h%d" % i})
    return json.dumps({"path": "/big", "is_dir": True, "hash": "bighash", "contents": items}).encode()


BIG = big_listing(10000)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def check(self, body):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("OAuth "):
            return "none"
        port = self.server.server_address[1]
        uri = "https://127.0.0.1:%d%s" % (port, self.path)
        headers = {"Authorization": auth}
        form = body if "application/x-www-form-urlencoded" in self.headers.get("Content-Type", "") else ""
        params = sig.collect_parameters(uri_query=urllib.parse.urlsplit(uri).query, body=form, headers=headers,
                                        exclude_oauth_signature=True)
        given = urllib.parse.unquote(dict(oautils.parse_authorization_header(auth)).get("oauth_signature", ""))
        pairs = dict(params)
        if pairs.get("oauth_consumer_key") != CKEY:
            return "bad"
        token = pairs.get("oauth_token")
        secret = SECRETS.get(token, "") if token else ""
        base = sig.signature_base_string(self.command, sig.base_string_uri(uri), sig.normalize_parameters(params))
        self.base = base
        return "ok" if sig.sign_hmac_sha1(base, CSECRET, secret) == given else "bad"

    def send(self, status, body, kind="application/json", extra=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(n) if n else b""
        text = body.decode("latin-1")
        record = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                  "body": text.replace("\0", "<NUL>"), "sig": self.check(text)}
        record["base"] = getattr(self, "base", "")
        with LOCK:
            with open(LOG, "a") as f:
                f.write(json.dumps(record) + "\n")
        port = self.server.server_address[1]
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, urllib.parse.parse_qs(split.query, keep_blank_values=True)
        form = urllib.parse.parse_qs(text, keep_blank_values=True) if "urlencoded" in self.headers.get(
            "Content-Type", "") else {}
        # OAuth token endpoints.
        m = re.match(r"^/(oauth|oauth10|odd|fail)/(request_token|access_token)$", path)
        if m:
            flavour, step = m.groups()
            if flavour == "fail":
                return self.send(401, "denied-body", "text/plain", {"WWW-Authenticate": 'OAuth realm="x"'})
            if step == "request_token":
                token = "a&b/c" if flavour == "odd" else "reqtok"
                reply = "oauth_token=%s&oauth_token_secret=%s&extra=1" % (
                    urllib.parse.quote(token, safe=""), urllib.parse.quote(SECRETS[token], safe=""))
                if flavour == "oauth":
                    reply += "&oauth_callback_confirmed=true"
                return self.send(200, reply, "application/x-www-form-urlencoded")
            return self.send(200, "oauth_token=fulltok&oauth_token_secret=fullsecret&uid=7",
                             "application/x-www-form-urlencoded")
        if path == "/0/token":
            email = query.get("email", [""])[0]
            password = query.get("password", [""])[0]
            if email == "clock@example.test":
                return self.send(403, "This device's system time is wrong", "text/plain")
            if email == "refused@example.test":
                return self.send(401, "no", "text/plain")
            if password == "p&ss=word" and email == "long@example.test":
                return self.send(200, json.dumps({"token": LONG_TOKEN, "secret": LONG_SECRET}))
            if password == "p&ss=word":
                return self.send(200, json.dumps({"token": "tokT1x", "secret": "secS1x"}))
            return self.send(200, json.dumps({"error": "bad login"}))
        if path == "/0/account/info":
            # A token "quota<N>" signs an account of quota N with half of it used.
            auth = self.headers.get("Authorization", "")
            token = dict(oautils.parse_authorization_header(auth)).get("oauth_token", "") if auth.startswith(
                "OAuth ") else ""
            quota, normal, shared = 1000, 300, 20
            if re.match(r"^quota\d+$", token):
                quota = int(token[5:])
                normal, shared = quota // 2, 0
            return self.send(200, json.dumps({"country": "NO", "display_name": "Ann Test", "uid": 12345,
                                              "email": "ann@example.test",
                                              "quota_info": {"quota": quota, "normal": normal, "shared": shared}}))
        if path.startswith("/0/metadata/dropbox"):
            rest = urllib.parse.unquote(path[len("/0/metadata/dropbox"):])
            if rest.startswith("/missing"):
                return self.send(404, '{"error":"not found"}')
            if rest.startswith("/broken"):
                return self.send(500, "oops", "text/plain")
            if rest.startswith("/deleted"):
                return self.send(200, '{"path": "%s", "is_deleted": true}' % rest)
            if rest == "/big":
                return self.send(200, BIG)
            if rest == "/mixed":
                return self.send(200, json.dumps({"path": "/mixed", "is_dir": True, "contents": [
                    {"path": "/mixed/b.txt", "is_dir": False, "size": "2.5 MB", "thumb_exists": False,
                     "modified": "Tue, 15 Dec 2026 10:00:00 +0100"},
                    {"path": "/mixed/a", "is_dir": True, "size": "0 bytes", "modified": "Tue, 15 Dec 2026 10:00:00 +0000"},
                    {"path": "/mixed/c.doc", "is_dir": False, "size": "225.4KB", "thumb_exists": True,
                     "modified": "Tue, 15 Dec 2026 10:00:00 -0030"}]}))
            if rest in ("", "/"):
                return self.send(200, json.dumps({"path": "/", "is_dir": True, "hash": "roothash", "contents": [
                    {"path": "/a.doc", "bytes": 10, "is_dir": False},
                    {"path": "/Folder", "bytes": 0, "is_dir": True}]}))
            return self.send(200, json.dumps({"path": rest, "bytes": 42, "is_dir": False, "revision": 3,
                                              "thumb_exists": "TRUE", "size": "42 B", "mime_type": "text/plain",
                                              "modified": "today", "icon": "page", "root": "dropbox"}))
        if path.startswith("/0/fileops/"):
            return self.send(200, json.dumps({"op": path[len("/0/fileops/"):], "form": form,
                                              "query": query}))
        if path == "/event_metadata":
            return self.send(200, json.dumps({"form": form}))
        if path.startswith("/files/"):
            if self.headers.get("If-None-Match") == "v1":
                return self.send(304, b"", "text/plain", {"etag": "v1"})
            return self.send(200, "content of " + urllib.parse.unquote(path[len("/files/"):]), "text/plain",
                             {"etag": "v1", "mime-type": "text/plain"})
        if path.startswith("/0/files/dropbox/") and self.command == "POST":
            return self.send(200, '{"uploaded": true}')
        if path.startswith("/0/files/dropbox/") and self.command == "GET":
            # A file of the folder named by KELDA_CLOUD_FILES (404 when it
            # holds none), else a text; names starting "missing" or
            # "broken" answer 404 or 500 with an error page.
            name = urllib.parse.unquote(path[len("/0/files/dropbox/"):])
            folder = os.environ.get("KELDA_CLOUD_FILES", "")
            local = os.path.join(folder, name)
            if folder and "/" not in name and os.path.isfile(local):
                with open(local, "rb") as f:
                    return self.send(200, f.read(), "application/octet-stream", {"etag": "v1"})
            if folder and os.path.isfile(os.path.join(folder, ".404")):
                # The folder's own error page, whatever it holds.
                with open(os.path.join(folder, ".404"), "rb") as f:
                    return self.send(404, f.read(), "application/octet-stream")
            if folder or name.startswith("missing"):
                return self.send(404, "Not Found: no file " + name + " here", "text/plain")
            if name.startswith("broken"):
                return self.send(500, "Internal error while reading " + name, "text/plain")
            return self.send(200, "content of " + name, "text/plain", {"etag": "v1"})
        # The online-documents sign-in: the form's fields decide.
        if path == "/accounts/ClientLogin" and self.command == "POST":
            email = form.get("Email", [""])[0]
            service = form.get("service", [""])[0]
            if email == "disabled@example.test":
                return self.send(403, "Error=AccountDisabled\n", "text/plain")
            if form.get("Passwd", [""])[0] != "p&s=s+w%rd":
                return self.send(403, "Error=BadAuthentication\n", "text/plain")
            return self.send(200, "SID=s\nLSID=l\nAuth=TOK-%s\n" % service, "text/plain")
        # The cloud-folder listings: a root of two pages, a folder whose feed
        # names itself as the next page, and the account's metadata.
        base = "https://127.0.0.1:%d/" % port
        def entry(kind, ident, title, src=None, updated="2026-12-15T10:00:00.000Z"):
            e = {"title": {"$t": title}, "updated": {"$t": updated}, "gd$resourceId": {"$t": "%s:%s" % (kind, ident)}}
            if src:
                e["content"] = {"type": "application/atom+xml", "src": src}
            return e
        if path == "/feeds/default/private/full/folder%3Aroot/contents":
            return self.send(200, json.dumps({"feed": {
                "link": [{"rel": "self", "href": base + "x"}, {"rel": "next", "href": base + "feeds/page2"}],
                "entry": [entry("document", "d1", "Report", base + "feeds/download/documents/Export?id=d1"),
                          entry("folder", "bobs", "Bob's files",
                                base + "feeds/default/private/full/folder%3Abobs/contents"),
                          entry("spreadsheet", "s1", "Sums", base + "feeds/download/spreadsheets/Export?key=s1",
                                "2026-12-15T12:00:00.000+02:00"),
                          {"title": {"$t": "no id"}}]}}))
        if path == "/feeds/page2":
            return self.send(200, json.dumps({"feed": {
                "link": [{"rel": "next", "href": "https://elsewhere.example/feeds/page3"}],
                "entry": [entry("pdf", "p1", "Paper.pdf", base + "feeds/download/p1"),
                          entry("folder", "empty", "Empty", base + "feeds/default/private/full/folder%3Aempty/contents")]}}))
        if path == "/feeds/default/private/full/folder%3Abobs/contents":
            return self.send(200, json.dumps({"feed": {
                "link": [{"rel": "next", "href": base + "feeds/default/private/full/folder%3Abobs/contents?alt=json"}],
                "entry": [entry("drawing", "g1", "Sketch", base + "feeds/download/g1")]}}))
        if path == "/feeds/metadata/default":
            return self.send(200, json.dumps({"entry": {
                "author": [{"name": {"$t": "Ann Test"}, "email": {"$t": "ann@example.test"}}],
                "gd$quotaBytesTotal": {"$t": "10737418240"}, "gd$quotaBytesUsed": {"$t": "1234"}}}))
        # Online documents.
        if path.startswith("/feeds/default/private/full/") and self.command == "GET":
            rid = path[len("/feeds/default/private/full/"):]
            if "missing" in rid:
                return self.send(404, "no such document", "text/plain")
            link = "https://127.0.0.1:%d/feeds/media/%s" % (port, rid)
            return self.send(200, '{"entry":{"link":[{"rel":"alternate","href":"https://127.0.0.1:%d/alt"},'
                                  '{"rel":"edit-media","type":"application/msword","href":"%s"}]}}' % (port, link))
        if path.startswith("/feeds/media/"):
            return self.send(200, "{}")
        if (path == "/feeds/default/private/full" or path.startswith("/feeds/upload/")) and self.command == "POST":
            src = "https://127.0.0.1:%d/feeds/download/documents/Export?id\\u003dNEWID&exportFormat=doc" % port
            reply = ('{"entry":{"content":{"type":"text/html","src":"%s"},"category":[{"scheme":'
                     '"http://schemas.google.com/g/2005#kind","term":"http://schemas.google.com/docs/2007#document",'
                     '"label":"document"}]}}' % src)
            return self.send(201, reply)
        if path.startswith("/feeds/download/missing"):
            return self.send(404, "no such export", "text/plain")
        if path.startswith("/feeds/download/broken"):
            return self.send(503, "exports are resting", "text/plain")
        if path.startswith("/feeds/download/"):
            return self.send(200, "exported document", "text/plain")
        return self.send(404, "unknown route", "text/plain")

    do_GET = handle_any
    do_POST = handle_any


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
