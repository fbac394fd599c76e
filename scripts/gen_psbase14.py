#!/usr/bin/python3
"""Writes libraries/fonts/font_base14_data.cpp: the built-in psbase14.bfm.

The file carries the advance widths and kerning pairs of the fourteen
standard PDF fonts, for PDFs that use them without embedding them. The
widths and kerning come from the freely licensed URW base-35 metrics of
fonts-urw-base35 (NimbusSans for Helvetica, NimbusRoman for Times,
StandardSymbolsPS for Symbol, D050000L for Zapf Dingbats; Courier needs no
data: every character is 0.6 em). Glyph names become characters through the
glyph list that python3-fonttools ships (fontTools.agl).

Layout (little-endian 16-bit numbers): total size, header size (130), then
21 section records {count or length, stored length, offset}; the sections
follow back to back (see the engine's reader, font_metrics.cpp).

Run with /usr/bin/python3 from the repository root; --bfm PATH also writes
the raw file. Prints the limits it had to apply (kerning values clamped to
the encodable range, pairs dropped from the kerning list).
"""
import os
import sys
import zlib

from fontTools import agl

AFM_DIR = "/usr/share/fonts/type1/urw-base35"
OUT = "libraries/fonts/font_base14_data.cpp"

# Records 7-18: width and kerning indexes, in this order of fonts.
LATIN = [("Times-Roman", "NimbusRoman-Regular"), ("Times-Italic", "NimbusRoman-Italic"),
         ("Times-Bold", "NimbusRoman-Bold"), ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
         ("Helvetica", "NimbusSans-Regular"), ("Helvetica-Bold", "NimbusSans-Bold")]

# The Latin character set: what the standard fonts of PDF documents use,
# Basic Latin to the "fi" ligatures, kept where every Latin face has a glyph.
LATIN_RANGES = [(0x20, 0x7E), (0xA0, 0x17F), (0x192, 0x192), (0x218, 0x21B), (0x2C6, 0x2C7),
                (0x2C9, 0x2C9), (0x2D8, 0x2DD), (0x2013, 0x2014), (0x2018, 0x201A), (0x201C, 0x201E),
                (0x2020, 0x2022), (0x2026, 0x2026), (0x2030, 0x2030), (0x2039, 0x203A),
                (0x2044, 0x2044), (0x20AC, 0x20AC), (0x2122, 0x2122), (0x2202, 0x2202),
                (0x2206, 0x2206), (0x2211, 0x2212), (0x221A, 0x221A), (0x2260, 0x2260),
                (0x2264, 0x2265), (0x25CA, 0x25CA), (0xFB01, 0xFB02)]

# The kerning glyph list holds at most 256 codes whose steps are below 256;
# its last four values are stored minus 0x1D00, so the four highest codes
# are the quotation marks that kern most.
HIGH_KERN = [0x2018, 0x2019, 0x201C, 0x201D]
KERN_OFFSET = 0x1D00
KERN_MIN = -180
KERN_STEPS = [1, 2, 3, 4, 5, 10, 20, 32]

# Symbol codes to characters (the engine's own Symbol substitution table,
# keys U+F000 plus the code).
SYMBOL_TABLE = "libraries/fonts/font_symbols.cpp"


def parse_afm(name):
    widths, kerns = {}, {}
    with open(os.path.join(AFM_DIR, name + ".afm"), encoding="latin-1") as f:
        for line in f:
            if line.startswith("C "):
                fields = {}
                for part in line.split(";"):
                    part = part.strip()
                    if " " in part:
                        k, v = part.split(" ", 1)
                        fields[k] = v.strip()
                widths[fields["N"]] = (int(fields["C"]), int(float(fields["WX"])))
            elif line.startswith("KPX "):
                _, a, b, v = line.split()
                kerns[(a, b)] = int(float(v))
    return widths, kerns


def char_of(name):
    u = agl.toUnicode(name)
    return ord(u[0]) if len(u) == 1 else None


def in_latin(c):
    return any(a <= c <= b for a, b in LATIN_RANGES)


def step_code(values, strict):
    """Two values per step pair from 0; strict lists add one more per step."""
    out = bytearray()
    prev = 0
    vals = list(values)
    if len(vals) % 2:
        vals.append(vals[-1] + (1 if strict else 0))
    extra = 1 if strict else 0
    for i in range(0, len(vals), 2):
        d1 = vals[i] - prev - extra
        d2 = vals[i + 1] - vals[i] - extra
        assert 0 <= d1 <= 255 and 0 <= d2 <= 255, (vals[i], vals[i + 1], prev)
        if d1 < 15:
            if d2 < 15:
                out.append(d1 | (d2 << 4))
            else:
                out += bytes([0xF0 | d1, d2])
        else:
            out.append((d1 & 0xF0) | 0x0F)
            if d2 < 15:
                out.append((d1 & 0x0F) | (d2 << 4))
            else:
                out += bytes([0xF0 | (d1 & 0x0F), d2])
        prev = vals[i + 1]
    return bytes(out)


def range_table(codes):
    """{start, base} entries over ascending codes, and the end marker."""
    entries = []
    for pos, c in enumerate(codes):
        if not entries or c != prev + 1:
            entries.append((c - 32, pos))
        prev = c
    entries.append((codes[-1] + 1 - 32, len(codes)))
    return b"".join(s.to_bytes(2, "little") + b.to_bytes(2, "little") for s, b in entries)


def symbol_map():
    """Symbol font codes to characters, from the engine's substitution table."""
    import re
    text = open(SYMBOL_TABLE).read()
    m = re.search(r"kSymbol\[\] = \{(.*?)\};", text, re.S)
    table = {}
    for first, last, value in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+), 0x([0-9A-F]+)\}", m.group(1)):
        for k in range(int(first, 16), int(last, 16) + 1):
            table[k] = int(value, 16) + k - int(first, 16)
    return table


def main():
    args = sys.argv[1:]
    bfm_path = args[args.index("--bfm") + 1] if "--bfm" in args else None

    latin = [(name, parse_afm(afm)) for name, afm in LATIN]
    # Latin positions: characters every face has, in code order.
    per_font = []
    for name, (widths, kerns) in latin:
        m = {}
        for glyph, (_, wx) in widths.items():
            c = char_of(glyph)
            if c is not None and in_latin(c) and c not in m:
                m[c] = wx
        if 0xA0 not in m and 0x20 in m:
            m[0xA0] = m[0x20]
        if 0xAD not in m and 0x2D in m:
            m[0xAD] = m[0x2D]
        per_font.append(m)
    latin_codes = sorted(set.intersection(*[set(m) for m in per_font]))

    # Symbol: the font's own codes, as the characters they stand for.
    sym_widths, _ = parse_afm("StandardSymbolsPS")
    sym_table = symbol_map()
    sym = {}
    for glyph, (code, wx) in sym_widths.items():
        if code < 32:
            continue
        c = 0x20 if code == 0x20 else sym_table.get(code)
        if c is not None and c not in sym:
            sym[c] = wx
    sym_codes = sorted(sym)

    # Zapf Dingbats: by the font's own codes.
    zd_widths, _ = parse_afm("D050000L")
    zd = {code: wx for glyph, (code, wx) in zd_widths.items() if code >= 32}
    zd_codes = sorted(zd)

    all_widths = set(sym.values()) | set(zd.values())
    for m in per_font:
        all_widths |= {m[c] for c in latin_codes}
    width_values = sorted(all_widths)
    assert len(width_values) <= 256 and width_values[0] > 0
    windex = {w: i for i, w in enumerate(width_values)}

    # Kerning: pairs of Latin characters, one list of codes for all fonts.
    font_kerns = []
    clamped = 0
    for name, (widths, kerns) in latin:
        k = {}
        for (a, b), v in kerns.items():
            ca, cb = char_of(a), char_of(b)
            if ca is None or cb is None or ca not in latin_codes or cb not in latin_codes or v == 0:
                continue
            if v < KERN_MIN:
                clamped = max(clamped, KERN_MIN - v)
                v = KERN_MIN
            k[(ca, cb)] = v
        font_kerns.append(k)
    codes = set()
    for k in font_kerns:
        for a, b in k:
            codes.update((a, b))
    low = sorted(c for c in codes if c < 0x1000)
    kern_codes = low[:]
    # Filler codes bridge the step from the last low code to the first high one.
    target = HIGH_KERN[0] - KERN_OFFSET
    while target - kern_codes[-1] > 255:
        kern_codes.append(kern_codes[-1] + 255)
    kern_codes += HIGH_KERN
    assert len(kern_codes) <= 256, len(kern_codes)
    kset = set(kern_codes)
    dropped = 0
    for k in font_kerns:
        for pair in list(k):
            if pair[0] not in kset or pair[1] not in kset:
                del k[pair]
                dropped += 1
    kpos = {c: i for i, c in enumerate(kern_codes)}
    pairs = sorted({(kpos[a], kpos[b]) for k in font_kerns for a, b in k})

    # Kerning values from KERN_MIN in the steps the file can code; the
    # values in between that no pair uses are fillers.
    wanted = sorted({v for k in font_kerns for v in k.values()} | {0})
    kern_values = [KERN_MIN]
    for v in wanted:
        while kern_values[-1] < v:
            gap = v - kern_values[-1]
            kern_values.append(kern_values[-1] + max(s for s in KERN_STEPS if s <= gap))
    assert len(kern_values) <= 256, len(kern_values)
    kvindex = {v: i for i, v in enumerate(kern_values)}
    nibbles = []
    for i in range(1, len(kern_values)):
        nibbles.append(KERN_STEPS.index(kern_values[i] - kern_values[i - 1]))
    if len(nibbles) % 2:
        nibbles.append(0)
    kern_value_bytes = bytes(nibbles[i] | (nibbles[i + 1] << 4) for i in range(0, len(nibbles), 2))

    n = len(kern_codes)
    words = [0] * (n * 256 // 32)
    for l, r in pairs:
        words[(l * 256 + r) // 32] |= 1 << (31 - r % 32)
    bitmap = b"".join(w.to_bytes(4, "little") for w in words)
    stored_codes = kern_codes[:-4] + [c - KERN_OFFSET for c in kern_codes[-4:]]

    sections = []  # (first, second, data)

    def plain(first, data):
        sections.append((first, len(data), data))

    def packed(data):
        z = zlib.compress(bytes(data), 9)
        sections.append((len(data), len(z), z))

    wv = step_code(width_values, True)
    sections.append((len(width_values), len(wv), wv))
    sections.append((len(kern_values), len(kern_value_bytes), kern_value_bytes))
    packed(bitmap)
    kc = step_code(stored_codes, False)
    sections.append((len(kern_codes), len(kc), kc))
    for codes_ in (latin_codes, sym_codes, zd_codes):
        t = range_table(codes_)
        plain(len(t), t)
    for (name, _), m, k in zip(latin, per_font, font_kerns):
        packed(bytes(windex[m[c]] for c in latin_codes))
        rev = {(kpos[a], kpos[b]): v for (a, b), v in k.items()}
        packed(bytes(kvindex[rev.get(p, 0)] for p in pairs))
    packed(bytes(windex[sym[c]] for c in sym_codes))
    packed(bytes(windex[zd[c]] for c in zd_codes))
    assert len(sections) == 21

    header = 4 + 21 * 6
    offset = header
    records = b""
    body = b""
    for first, second, data in sections:
        records += first.to_bytes(2, "little") + second.to_bytes(2, "little") + offset.to_bytes(2, "little")
        offset += len(data)
        body += data
    total = header + len(body)
    assert total <= 0xFFFF
    image = total.to_bytes(2, "little") + header.to_bytes(2, "little") + records + body

    if bfm_path:
        with open(bfm_path, "wb") as f:
            f.write(image)
    with open(OUT, "w") as f:
        f.write("// Generated by scripts/gen_psbase14.py from the URW base-35 metrics: the\n")
        f.write("// built-in standard-14 metrics file (psbase14.bfm).\n")
        f.write('#include "libraries/fonts/font_metrics.h"\n\n')
        f.write("const unsigned char Font_builtInBase14[] = {\n")
        for i in range(0, len(image), 16):
            f.write("    " + ", ".join("0x%02x" % b for b in image[i:i + 16]) + ",\n")
        f.write("};\n")
        f.write("const unsigned int Font_builtInBase14Size = %d;\n" % len(image))
    print("%s: %d bytes; %d widths, %d Latin, %d Symbol, %d Dingbats positions; %d kerning codes, "
          "%d pairs, %d kerning values; largest kerning error %d/1000 em; %d font pairs dropped"
          % (OUT, len(image), len(width_values), len(latin_codes), len(sym_codes), len(zd_codes),
             len(kern_codes), len(pairs), len(kern_values), clamped, dropped))


if __name__ == "__main__":
    main()
