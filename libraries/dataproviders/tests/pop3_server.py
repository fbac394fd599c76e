"""A POP3 server for the POP3 driver's tests, on 127.0.0.1 only.

Arguments: port (0 for any), mailbox file (JSON), log file, and optionally
a certificate and key: then every connection speaks TLS from the start.
The first line printed is the port, once the server listens.

The mailbox file: {"greeting": "+OK ...", "accounts": {user: {"pass": p,
"messages": [{"uid": u, "text": t}], "raw": {"LIST": reply, ...}}}}.
A "raw" reply is sent as it stands in place of the command's own.
Every line received is appended to the log as its Python repr.
"""
import json
import socket
import ssl
import sys
import threading

PORT, BOX, LOG = int(sys.argv[1]), sys.argv[2], sys.argv[3]
CERT = sys.argv[4] if len(sys.argv) > 5 else None
KEY = sys.argv[5] if len(sys.argv) > 5 else None
LOCK = threading.Lock()


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


def stuffed(lines):
    return "".join(("." + l if l.startswith(".") else l) + "\r\n" for l in lines)


def serve(conn):
    with open(BOX) as f:
        box = json.load(f)
    f = conn.makefile("rb")
    out = lambda s: conn.sendall(s.encode("latin-1"))
    out(box.get("greeting", "+OK test server ready") + "\r\n")
    user = None
    account = None
    while True:
        line = f.readline()
        if not line:
            return
        with LOCK:
            with open(LOG, "a") as log:
                log.write(repr(line.decode("latin-1")) + "\n")
        words = line.decode("latin-1").rstrip("\r\n").split(" ")
        cmd = words[0].upper()
        raw = account.get("raw", {}) if account else {}
        if cmd in raw:
            out(raw[cmd])
            continue
        if cmd == "USER":
            user = " ".join(words[1:])
            out("+OK\r\n")
        elif cmd == "PASS":
            a = box["accounts"].get(user)
            if a is not None and a["pass"] == " ".join(words[1:]):
                account = a
                out("+OK logged in\r\n")
            else:
                out("-ERR no\r\n")
        elif account is None:
            out("-ERR log in first\r\n")
        elif cmd == "STAT":
            msgs = account["messages"]
            out("+OK %d %d\r\n" % (len(msgs), sum(len(crlf(m["text"])) for m in msgs)))
        elif cmd == "LIST":
            msgs = account["messages"]
            out("+OK scan listing\r\n" + "".join("%d %d\r\n" % (i + 1, len(crlf(m["text"])))
                                               for i, m in enumerate(msgs)) + ".\r\n")
        elif cmd == "UIDL":
            msgs = account["messages"]
            out("+OK\r\n" + "".join("%d %s\r\n" % (i + 1, m["uid"]) for i, m in enumerate(msgs)) + ".\r\n")
        elif cmd in ("TOP", "RETR"):
            n = int(words[1])
            msgs = account["messages"]
            if n < 1 or n > len(msgs):
                out("-ERR no such message\r\n")
                continue
            text = msgs[n - 1]["text"]
            # "retr": the texts successive RETRs of the message give, the last repeated.
            texts = msgs[n - 1].get("retr")
            if cmd == "RETR" and texts:
                served = msgs[n - 1].get("served", 0)
                text = texts[min(served, len(texts) - 1)]
                msgs[n - 1]["served"] = served + 1
            lines = crlf(text).split("\r\n")
            if lines and lines[-1] == "":
                lines.pop()
            if cmd == "TOP":
                head = lines.index("") if "" in lines else len(lines)
                lines = lines[:head + 1 + int(words[2])]
            out("+OK\r\n" + stuffed(lines) + ".\r\n")
        elif cmd == "QUIT":
            out("+OK bye\r\n")
            return
        else:
            out("-ERR unknown\r\n")


def handle(conn):
    try:
        if CERT:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(CERT, KEY)
            conn = context.wrap_socket(conn, server_side=True)
        serve(conn)
    except Exception:
        pass
    finally:
        try:
            conn.close()
        except Exception:
            pass


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    server.bind(("127.0.0.1", PORT))
except OSError as e:
    print("0 %s" % e, flush=True)
    sys.exit(0)
server.listen(8)
print(server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
