"""A TLS peer for the HTTP client's tests.

Serves one request per connection on 127.0.0.1 (port printed on the first
line), presenting the certificate pairs given as arguments in turn: the
first connection gets the first pair, and so on, the last pair staying.
The answer's body names the request line and whether a Proxy-Authorization
header reached it. An argument "redirect=STATUS,LOCATION" makes every answer
that redirect instead (with an empty body); "slow=STEP,MS,SIZE" makes it a
plain document of SIZE bytes sent STEP bytes every MS milliseconds.
"""
import socket
import ssl
import sys
import time

redirect = None
slow = None
pairs = []
for a in sys.argv[1:]:
    if a.startswith("redirect="):
        redirect = a[len("redirect="):].split(",", 1)
    elif a.startswith("slow="):
        slow = [int(x) for x in a[len("slow="):].split(",")]
    else:
        pairs.append(a.split(","))
contexts = []
for cert, key in pairs:
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(cert, key)
    contexts.append(c)
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
n = 0
while True:
    conn, _ = s.accept()
    ctx = contexts[min(n, len(contexts) - 1)]
    n += 1
    try:
        t = ctx.wrap_socket(conn, server_side=True)
        data = b""
        while b"\r\n\r\n" not in data:
            d = t.recv(4096)
            if not d:
                break
            data += d
        if redirect is not None:
            t.sendall(("HTTP/1.1 %s Moved\r\nLocation: %s\r\nConnection: close\r\n"
                       "Content-Length: 0\r\n\r\n" % (redirect[0], redirect[1])).encode())
            t.close()
            continue
        if slow is not None:
            # A plain document of size bytes, sent step bytes every ms milliseconds.
            step, ms, size = slow
            body = (b"A line of a long plain document sent slowly.\n" * (size // 45 + 1))[:size]
            t.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                      b"Content-Length: %d\r\n\r\n" % len(body))
            for at in range(0, len(body), step):
                time.sleep(ms / 1000.0)
                t.sendall(body[at:at + step])
            t.close()
            continue
        mark = b"PA" if b"proxy-authorization" in data.lower() else b"-"
        body = b"secure:" + data.split(b"\r\n")[0] + b"|" + mark
        t.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        t.close()
    except Exception:
        conn.close()
