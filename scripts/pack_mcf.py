#!/usr/bin/python3
"""Packs files into a theme-package archive (the format read by
libraries/files/mcf_format.h): the header with no start components, then one
chunk per member holding its header (name, MIME type, flags, data length)
and its data, padded to four bytes. Numbers are little-endian, texts
UTF-16LE without terminator.

    pack_mcf.py OUTPUT SOURCE...
    pack_mcf.py --cpp OUTPUT.cpp FUNCTION PREFIX SOURCE...

Each SOURCE is a folder, whose files become members named by their path
below it ("en-gb/string-table.src"), or NAME=FILE for one member. A later
source's member replaces an earlier one of the same name. The archive is
written only when its bytes change, so that a build does not redo what
depends on it.

With --cpp the members are not archived but compiled in: OUTPUT.cpp holds
each member's bytes and a function FUNCTION(Kelda_Context *) that registers
them, in name order, as ROM files named PREFIX + member name
(libraries/files/file_rom.h).
"""
import os
import struct
import sys

MAGIC = b"\x2B\x7C\x21\x2BMCF."
MIME = {
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".model": "text/plain",
    ".theme": "text/plain",
    ".permissions": "text/plain",
    ".src": "text/plain",
    ".rsc": "text/plain",
    ".pdf": "application/pdf",
    ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
}


def text(s):
    return s.encode("utf-16-le")


def members(sources):
    found = {}
    for source in sources:
        if "=" in source and not os.path.isdir(source):
            name, path = source.split("=", 1)
            found[name] = path
            continue
        if not os.path.isdir(source):
            raise SystemExit("pack_mcf: no folder %s" % source)
        for top, dirs, files in os.walk(source):
            dirs.sort()
            for f in sorted(files):
                path = os.path.join(top, f)
                found[os.path.relpath(path, source).replace(os.sep, "/")] = path
    return sorted(found.items())


def pack(items):
    out = bytearray(MAGIC)
    out += struct.pack("<HHI", 1, 0, 0)
    for number, (name, path) in enumerate(items, start=1):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) > 0xFFFFFFFF - 4096:
            raise SystemExit("pack_mcf: %s is too large" % path)
        n, m = text(name), text(MIME.get(os.path.splitext(name)[1].lower(), "application/octet-stream"))
        head = struct.pack("<I", len(n)) + n + struct.pack("<I", len(m)) + m + struct.pack("<II", 0, len(data))
        body = head + data
        out += struct.pack("<IIII", number, len(body), 0, 0)
        out += body
        out += b"\xEE" * (-len(out) % 4)
    return bytes(out)


def cpp(items, function, prefix):
    out = ["// Made by scripts/pack_mcf.py at build time: do not edit.",
           '#include "libraries/files/file_rom.h"', "", "namespace {", ""]
    for number, (name, path) in enumerate(items):
        with open(path, "rb") as f:
            data = f.read()
        out.append("// %s" % name)
        out.append("const unsigned char Member%d[%d] = {" % (number, max(1, len(data))))
        for at in range(0, len(data), 20):
            out.append("  " + ", ".join("%d" % b for b in data[at:at + 20]) + ",")
        out.append("};")
    out += ["", "struct Member {", "  const char *name;", "  const unsigned char *data;", "  unsigned size;", "};",
            "", "const Member Members[] = {"]
    for number, (name, path) in enumerate(items):
        out.append('  {"%s%s", Member%d, %d},' % (prefix, name, number, os.path.getsize(path)))
    out += ["};", "", "} // namespace", "",
            "int %s(struct Kelda_Context *context) {" % function,
            "  for (const Member &m : Members) RomFiles_registerFile(context, m.name, m.data, m.size);",
            "  return 0;", "}", ""]
    return "\n".join(out).encode("utf-8")


def main(argv):
    if len(argv) >= 2 and argv[1] == "--cpp":
        if len(argv) < 6:
            sys.stderr.write(__doc__)
            return 2
        data = cpp(members(argv[5:]), argv[3], argv[4])
        argv = argv[1:]
    elif len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    else:
        data = pack(members(argv[2:]))
    try:
        with open(argv[1], "rb") as f:
            if f.read() == data:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1] + ".part", "wb") as f:
        f.write(data)
    os.replace(argv[1] + ".part", argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
