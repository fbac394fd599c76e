#!/usr/bin/python3
"""Writes the binary CMaps the font engine loads, from the text CMaps of
Debian's poppler-data (/usr/share/poppler/cMap/<collection>/<name>):

  <out>/<lower-case name>.dat       BINCMAP3: ordering, usecmap name, then a
                                    zlib stream of cidchar/cidrange blocks
  <out>/adobe-<word>1-ucs2.dat      BINCMAP2: CID -> Unicode, made by
                                    inverting Uni<X>-UCS2-H

Usage: gen_bincmaps.py <cMap directory> <output directory>
Run as /usr/bin/python3 at build time; nothing it writes is committed."""
import os
import re
import struct
import sys
import zlib

TOKEN = re.compile(rb'%[^\r\n]*|<<|>>|<[0-9A-Fa-f\s]*>|\((?:[^()\\]|\\.)*\)'
                   rb'|/[^\s/<>\[\]{}()%]*|[\[\]{}]|[^\s/<>\[\]{}()%]+')


def tokens(data):
    for m in TOKEN.finditer(data):
        t = m.group(0)
        if not t.startswith(b'%'):
            yield t


def hexbytes(t):
    digits = re.sub(rb'\s', b'', t[1:-1])
    if len(digits) % 2:
        digits += b'0'
    return bytes.fromhex(digits.decode())


def parse(data):
    """(ordering, usecmap, entries): entries are (L, low, high, cid) in file
    order, low and high as integers."""
    toks = list(tokens(data))
    ordering, usecmap, entries = b'', b'', []
    i = 0
    while i < len(toks):
        t = toks[i]
        if t == b'usecmap' and i > 0 and toks[i - 1].startswith(b'/'):
            usecmap = toks[i - 1][1:]
        elif t == b'/Ordering' and i + 1 < len(toks) and toks[i + 1].startswith(b'('):
            ordering = toks[i + 1][1:-1]
        elif t == b'begincidchar':
            i += 1
            while toks[i] != b'endcidchar':
                code = hexbytes(toks[i])
                cid = int(toks[i + 1])
                v = int.from_bytes(code, 'big')
                entries.append((len(code), v, v, cid))
                i += 2
        elif t == b'begincidrange':
            i += 1
            while toks[i] != b'endcidrange':
                lo, hi = hexbytes(toks[i]), hexbytes(toks[i + 1])
                cid = int(toks[i + 2])
                if len(lo) == len(hi):
                    entries.append((len(lo), int.from_bytes(lo, 'big'),
                                    int.from_bytes(hi, 'big'), cid))
                i += 3
        i += 1
    return ordering, usecmap, entries


def blocks(entries):
    """The block stream of a BINCMAP3 file (before compression)."""
    out = bytearray()
    groups = []
    for e in entries:
        kind = 0x80 if e[1] != e[2] else 0
        if groups and groups[-1][0] == (kind, e[0]) and len(groups[-1][1]) < 65535:
            groups[-1][1].append(e)
        else:
            groups.append(((kind, e[0]), [e]))
    for (kind, length), group in groups:
        out += struct.pack('>HB', len(group), kind | length)
        mask = (1 << (8 * length)) - 1
        cid_base = code_base = 0
        for _, low, high, cid in group:
            if length <= 2:
                s_cid = (cid - cid_base) & 0xFFFF
                if kind:
                    s_low = (low - code_base) & mask
                    s_high = (high - low - 1) & mask
                    code_base = (high + 1) & mask
                    cid_base = (cid + (high - low)) & 0xFFFF
                else:
                    s_low = (low - code_base) & mask
                    code_base = (low + 1) & mask
                    cid_base = (cid + 1) & 0xFFFF
            else:
                s_cid, s_low, s_high = cid & 0xFFFF, low, high
            out += struct.pack('>H', s_cid) + s_low.to_bytes(length, 'big')
            if kind:
                out += s_high.to_bytes(length, 'big')
    out += struct.pack('>H', 0)
    return bytes(out)


def write_cmap(path, ordering, usecmap, entries):
    with open(path, 'wb') as f:
        f.write(b'BINCMAP3' + ordering[:31] + b'\0' + usecmap[:64] + b'\0')
        f.write(zlib.compress(blocks(entries), 9))


def variant(code):
    """A radical or compatibility ideograph that shares its CID with the
    unified ideograph a document means."""
    return 0x2E80 <= code <= 0x2FDF or 0xF900 <= code <= 0xFAFF


def write_charset(path, entries):
    table = {}
    for length, low, high, cid in entries:
        if length != 2:
            continue
        for code in range(low, high + 1):
            c = (cid + code - low) & 0xFFFF
            if c not in table or (variant(table[c]) and not variant(code)):
                table[c] = code
    n = max(table) + 1
    values, previous = bytearray(), 0
    for j in range(n):
        value = table.get(j, 0)
        stored = value if j == 0 else (value - previous - 1) & 0xFFFF
        values += struct.pack('>H', stored)
        previous = value
    with open(path, 'wb') as f:
        f.write(b'BINCMAP2' + struct.pack('>H', n) + zlib.compress(bytes(values), 9))


def main():
    source, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    names = {}
    for collection in sorted(os.listdir(source)):
        folder = os.path.join(source, collection)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if re.fullmatch(r'[A-Za-z0-9][A-Za-z0-9._-]{0,63}', name):
                names[name] = os.path.join(folder, name)
    for name, path in names.items():
        with open(path, 'rb') as f:
            ordering, usecmap, entries = parse(f.read())
        if entries or usecmap:
            write_cmap(os.path.join(target, name.lower() + '.dat'), ordering, usecmap, entries)
    for word, ucs2 in (('cns', 'UniCNS-UCS2-H'), ('gb', 'UniGB-UCS2-H'),
                       ('japan', 'UniJIS-UCS2-H'), ('korea', 'UniKS-UCS2-H')):
        if ucs2 in names:
            with open(names[ucs2], 'rb') as f:
                write_charset(os.path.join(target, 'adobe-%s1-ucs2.dat' % word), parse(f.read())[2])


main()
