#!/usr/bin/env python3
"""Generates the code-page data of the Uconv module from the C library's own
converters (iconv), so that the tables can be regenerated on any machine with
glibc.

    scripts/gen_uconv_data.py            # writes both files below

libraries/strings/codepages/uconv_tables.cpp single-byte code pages and font encodings
libraries/strings/codepages/uconv_cjk_data.cpp CJK maps: code page 949, Shift-JIS
                                     (code page 932), Big5 (code page 950) and
                                     GBK with the GB18030 four-byte ranges
"""
import ctypes
import ctypes.util
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]


class Iconv:
    def __init__(self, name):
        self.cd = libc.iconv_open(b"UTF-16LE", name.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("iconv does not know " + name)

    def decode(self, data):
        """UTF-16 units for the whole input, or None when iconv refuses it."""
        libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(64)
        ip = ctypes.c_char_p(ctypes.addressof(inbuf))
        il = ctypes.c_size_t(len(data))
        op = ctypes.c_char_p(ctypes.addressof(out))
        ol = ctypes.c_size_t(64)
        r = libc.iconv(self.cd, ctypes.byref(ip), ctypes.byref(il),
                       ctypes.byref(op), ctypes.byref(ol))
        if r == ctypes.c_size_t(-1).value or il.value != 0:
            return None
        libc.iconv(self.cd, None, None, ctypes.byref(op), ctypes.byref(ol))
        raw = out.raw[:64 - ol.value]
        return [raw[i] | raw[i + 1] << 8 for i in range(0, len(raw), 2)]


def single(units):
    return units[0] if units is not None and len(units) == 1 else 0xFFFD


def c_array(name, ctype, values, per_line=12, fmt="0x%04X"):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def pairs(name, ctype, values, per_line=5):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join("{0x%04X, 0x%04X}" % v for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


# ---- single-byte tables ---------------------------------------------------

CODE_PAGES = [  # (table name, iconv name)
    ("tableCp437", "IBM437"), ("tableCp866", "IBM866"),
    ("tableCp874", "WINDOWS-874"),
    ("tableCp1250", "WINDOWS-1250"), ("tableCp1251", "WINDOWS-1251"),
    ("tableCp1252", "WINDOWS-1252"), ("tableCp1253", "WINDOWS-1253"),
    ("tableCp1254", "WINDOWS-1254"), ("tableCp1255", "WINDOWS-1255"),
    ("tableCp1256", "WINDOWS-1256"), ("tableCp1257", "WINDOWS-1257"),
    ("tableCp1258", "WINDOWS-1258"),
    ("tableIso88592", "ISO-8859-2"), ("tableIso88595", "ISO-8859-5"),
    ("tableIso88596", "ISO-8859-6"), ("tableIso88597", "ISO-8859-7"),
    ("tableIso88598", "ISO-8859-8"), ("tableIso88599", "ISO-8859-9"),
    ("tableTis620", None), ("tableKoi8r", "KOI8-R"), ("tableKoi8u", "KOI8-U"),
]


def tis620():
    t = []
    for b in range(0x80, 0x100):
        if b <= 0xA0:
            t.append(b)
        elif b <= 0xDA:
            t.append(0x0E01 + b - 0xA1)
        elif 0xDF <= b <= 0xFB:
            t.append(0x0E3F + b - 0xDF)
        else:
            t.append(0xFFFD)
    return t


# Adobe Symbol encoding to Unicode, Greek letters where two mappings exist.
SYMBOL = {
    0x20: 0x0020, 0x21: 0x0021, 0x22: 0x2200, 0x23: 0x0023, 0x24: 0x2203,
    0x25: 0x0025, 0x26: 0x0026, 0x27: 0x220B, 0x28: 0x0028, 0x29: 0x0029,
    0x2A: 0x2217, 0x2B: 0x002B, 0x2C: 0x002C, 0x2D: 0x2212, 0x2E: 0x002E,
    0x2F: 0x002F, 0x3A: 0x003A, 0x3B: 0x003B, 0x3C: 0x003C, 0x3D: 0x003D,
    0x3E: 0x003E, 0x3F: 0x003F, 0x40: 0x2245, 0x41: 0x0391, 0x42: 0x0392,
    0x43: 0x03A7, 0x44: 0x0394, 0x45: 0x0395, 0x46: 0x03A6, 0x47: 0x0393,
    0x48: 0x0397, 0x49: 0x0399, 0x4A: 0x03D1, 0x4B: 0x039A, 0x4C: 0x039B,
    0x4D: 0x039C, 0x4E: 0x039D, 0x4F: 0x039F, 0x50: 0x03A0, 0x51: 0x0398,
    0x52: 0x03A1, 0x53: 0x03A3, 0x54: 0x03A4, 0x55: 0x03A5, 0x56: 0x03C2,
    0x57: 0x03A9, 0x58: 0x039E, 0x59: 0x03A8, 0x5A: 0x0396, 0x5B: 0x005B,
    0x5C: 0x2234, 0x5D: 0x005D, 0x5E: 0x22A5, 0x5F: 0x005F, 0x60: 0xF8E5,
    0x61: 0x03B1, 0x62: 0x03B2, 0x63: 0x03C7, 0x64: 0x03B4, 0x65: 0x03B5,
    0x66: 0x03C6, 0x67: 0x03B3, 0x68: 0x03B7, 0x69: 0x03B9, 0x6A: 0x03D5,
    0x6B: 0x03BA, 0x6C: 0x03BB, 0x6D: 0x03BC, 0x6E: 0x03BD, 0x6F: 0x03BF,
    0x70: 0x03C0, 0x71: 0x03B8, 0x72: 0x03C1, 0x73: 0x03C3, 0x74: 0x03C4,
    0x75: 0x03C5, 0x76: 0x03D6, 0x77: 0x03C9, 0x78: 0x03BE, 0x79: 0x03C8,
    0x7A: 0x03B6, 0x7B: 0x007B, 0x7C: 0x007C, 0x7D: 0x007D, 0x7E: 0x223C,
    0xA0: 0x20AC, 0xA1: 0x03D2, 0xA2: 0x2032, 0xA3: 0x2264, 0xA4: 0x2044,
    0xA5: 0x221E, 0xA6: 0x0192, 0xA7: 0x2663, 0xA8: 0x2666, 0xA9: 0x2665,
    0xAA: 0x2660, 0xAB: 0x2194, 0xAC: 0x2190, 0xAD: 0x2191, 0xAE: 0x2192,
    0xAF: 0x2193, 0xB0: 0x00B0, 0xB1: 0x00B1, 0xB2: 0x2033, 0xB3: 0x2265,
    0xB4: 0x00D7, 0xB5: 0x221D, 0xB6: 0x2202, 0xB7: 0x2022, 0xB8: 0x00F7,
    0xB9: 0x2260, 0xBA: 0x2261, 0xBB: 0x2248, 0xBC: 0x2026, 0xBD: 0xF8E6,
    0xBE: 0xF8E7, 0xBF: 0x21B5, 0xC0: 0x2135, 0xC1: 0x2111, 0xC2: 0x211C,
    0xC3: 0x2118, 0xC4: 0x2297, 0xC5: 0x2295, 0xC6: 0x2205, 0xC7: 0x2229,
    0xC8: 0x222A, 0xC9: 0x2283, 0xCA: 0x2287, 0xCB: 0x2284, 0xCC: 0x2282,
    0xCD: 0x2286, 0xCE: 0x2208, 0xCF: 0x2209, 0xD0: 0x2220, 0xD1: 0x2207,
    0xD2: 0xF6DA, 0xD3: 0xF6D9, 0xD4: 0xF6DB, 0xD5: 0x220F, 0xD6: 0x221A,
    0xD7: 0x22C5, 0xD8: 0x00AC, 0xD9: 0x2227, 0xDA: 0x2228, 0xDB: 0x21D4,
    0xDC: 0x21D0, 0xDD: 0x21D1, 0xDE: 0x21D2, 0xDF: 0x21D3, 0xE0: 0x25CA,
    0xE1: 0x2329, 0xE2: 0xF8E8, 0xE3: 0xF8E9, 0xE4: 0xF8EA, 0xE5: 0x2211,
    0xF1: 0x232A, 0xF2: 0x222B, 0xF3: 0x2320, 0xF4: 0xF8F5, 0xF5: 0x2321,
}
SYMBOL.update({0x30 + i: 0x30 + i for i in range(10)})
SYMBOL.update({0xE6 + i: 0xF8EB + i for i in range(10)})
SYMBOL.update({0xF6 + i: 0xF8F6 + i for i in range(9)})

# Adobe ZapfDingbats encoding to Unicode.
ZAPF = {0x20: 0x0020, 0x21: 0x2701, 0x22: 0x2702, 0x23: 0x2703, 0x24: 0x2704,
        0x25: 0x260E, 0x26: 0x2706, 0x27: 0x2707, 0x28: 0x2708, 0x29: 0x2709,
        0x2A: 0x261B, 0x2B: 0x261E, 0x2C: 0x270C, 0x2D: 0x270D, 0x2E: 0x270E,
        0x2F: 0x270F, 0x30: 0x2710, 0x31: 0x2711, 0x32: 0x2712, 0x33: 0x2713,
        0x34: 0x2714, 0x35: 0x2715, 0x36: 0x2716, 0x37: 0x2717, 0x38: 0x2718,
        0x39: 0x2719, 0x3A: 0x271A, 0x3B: 0x271B, 0x3C: 0x271C, 0x3D: 0x271D,
        0x3E: 0x271E, 0x3F: 0x271F, 0x40: 0x2720, 0x41: 0x2721, 0x42: 0x2722,
        0x43: 0x2723, 0x44: 0x2724, 0x45: 0x2725, 0x46: 0x2726, 0x47: 0x2727,
        0x48: 0x2605, 0x49: 0x2729, 0x4A: 0x272A, 0x4B: 0x272B, 0x4C: 0x272C,
        0x4D: 0x272D, 0x4E: 0x272E, 0x4F: 0x272F, 0x50: 0x2730, 0x51: 0x2731,
        0x52: 0x2732, 0x53: 0x2733, 0x54: 0x2734, 0x55: 0x2735, 0x56: 0x2736,
        0x57: 0x2737, 0x58: 0x2738, 0x59: 0x2739, 0x5A: 0x273A, 0x5B: 0x273B,
        0x5C: 0x273C, 0x5D: 0x273D, 0x5E: 0x273E, 0x5F: 0x273F, 0x60: 0x2740,
        0x61: 0x2741, 0x62: 0x2742, 0x63: 0x2743, 0x64: 0x2744, 0x65: 0x2745,
        0x66: 0x2746, 0x67: 0x2747, 0x68: 0x2748, 0x69: 0x2749, 0x6A: 0x274A,
        0x6B: 0x274B, 0x6C: 0x25CF, 0x6D: 0x274D, 0x6E: 0x25A0, 0x6F: 0x274F,
        0x70: 0x2750, 0x71: 0x2751, 0x72: 0x2752, 0x73: 0x25B2, 0x74: 0x25BC,
        0x75: 0x25C6, 0x76: 0x2756, 0x77: 0x25D7, 0x78: 0x2758, 0x79: 0x2759,
        0x7A: 0x275A, 0x7B: 0x275B, 0x7C: 0x275C, 0x7D: 0x275D, 0x7E: 0x275E,
        0x80: 0xF8D7, 0x81: 0xF8D8, 0x82: 0xF8D9, 0x83: 0xF8DA, 0x84: 0xF8DB,
        0x85: 0xF8DC, 0x86: 0xF8DD, 0x87: 0xF8DE, 0x88: 0xF8DF, 0x89: 0xF8E0,
        0x8A: 0xF8E1, 0x8B: 0xF8E2, 0x8C: 0xF8E3, 0x8D: 0xF8E4, 0xA1: 0x2761,
        0xA2: 0x2762, 0xA3: 0x2763, 0xA4: 0x2764, 0xA5: 0x2765, 0xA6: 0x2766,
        0xA7: 0x2767, 0xA8: 0x2663, 0xA9: 0x2666, 0xAA: 0x2665, 0xAB: 0x2660,
        0xAC: 0x2460, 0xAD: 0x2461, 0xAE: 0x2462, 0xAF: 0x2463, 0xB0: 0x2464,
        0xB1: 0x2465, 0xB2: 0x2466, 0xB3: 0x2467, 0xB4: 0x2468, 0xB5: 0x2469,
        0xB6: 0x2776, 0xB7: 0x2777, 0xB8: 0x2778, 0xB9: 0x2779, 0xBA: 0x277A,
        0xBB: 0x277B, 0xBC: 0x277C, 0xBD: 0x277D, 0xBE: 0x277E, 0xBF: 0x277F,
        0xC0: 0x2780, 0xC1: 0x2781, 0xC2: 0x2782, 0xC3: 0x2783, 0xC4: 0x2784,
        0xC5: 0x2785, 0xC6: 0x2786, 0xC7: 0x2787, 0xC8: 0x2788, 0xC9: 0x2789,
        0xCA: 0x278A, 0xCB: 0x278B, 0xCC: 0x278C, 0xCD: 0x278D, 0xCE: 0x278E,
        0xCF: 0x278F, 0xD0: 0x2790, 0xD1: 0x2791, 0xD2: 0x2792, 0xD3: 0x2793,
        0xD4: 0x2794, 0xD5: 0x2192, 0xD6: 0x2194, 0xD7: 0x2195, 0xD8: 0x2798,
        0xD9: 0x2799, 0xDA: 0x279A, 0xDB: 0x279B, 0xDC: 0x279C, 0xDD: 0x279D,
        0xDE: 0x279E, 0xDF: 0x279F, 0xE0: 0x27A0, 0xE1: 0x27A1, 0xE2: 0x27A2,
        0xE3: 0x27A3, 0xE4: 0x27A4, 0xE5: 0x27A5, 0xE6: 0x27A6, 0xE7: 0x27A7,
        0xE8: 0x27A8, 0xE9: 0x27A9, 0xEA: 0x27AA, 0xEB: 0x27AB, 0xEC: 0x27AC,
        0xED: 0x27AD, 0xEE: 0x27AE, 0xEF: 0x27AF, 0xF1: 0x27B1, 0xF2: 0x27B2,
        0xF3: 0x27B3, 0xF4: 0x27B4, 0xF5: 0x27B5, 0xF6: 0x27B6, 0xF7: 0x27B7,
        0xF8: 0x27B8, 0xF9: 0x27B9, 0xFA: 0x27BA, 0xFB: 0x27BB, 0xFC: 0x27BC,
        0xFD: 0x27BD, 0xFE: 0x27BE}

WINGDINGS_SPANS = """21 270E;22 2702;23 2701;28 260E;29 2706;2A 2709;2B 2709;36 231B;
37 2328;3E 2707;3F 270D;40 270D;41 270C;45 261C;46 261E;47 261D;48 261F;
4A 263A;4B 263A;4C 2639;4E 2620;51 2708;52 263C;54 2744;55 271E;56 271E;
57 271D;58-59 2720;5A 262A;5B 262F;5C 0950;5D 2638;5E-69 2648;6A 0026;
6B 0026;6C 25CF;6D 274D;6E-6F 25A0;70 25A1;71-72 2751;73 25CA;74 25CA;
75 25C6;76 2756;77 25C6;78 2327;79 2353;7A 2318;7B 2740;7C 273F;7D-7E 275D;
80 24EA;81-8A 2460;8C-95 2776;96 2767;97 2619;98 2619;99 2767;9A 2767;
9B 2619;9C 2619;9D 2767;9E 2022;9F 25CF;A0 00A0;A1-A3 25CB=;A4 2609;A5 2609;
A6 274D;A7 25AA;A8 25A1;AA 2726;AB 2605;AC-AE 2736;AF 2735;B2 2727;B5 272A;
B6 2730;CD-D4 2766=;D5 232B;D6 2326;D8 27A2;DC 27B2;E0 2794;E8 2794;EF 21E6;
F0 21E8;F1 21E7;F2 21E9;F3-F6 21D4;F7 21D9;F8 21D8;FB 2717;FC 2713;FD 2612;
FE 2611"""


def wingdings():
    t = list(range(0x21)) + [0xFFFD] * (256 - 0x21)
    for item in WINGDINGS_SPANS.replace("\n", "").split(";"):
        span, value = item.split()
        same = value.endswith("=")  # one value for the whole span
        value = int(value.rstrip("="), 16)
        lo, _, hi = span.partition("-")
        lo = int(lo, 16)
        hi = int(hi, 16) if hi else lo
        for b in range(lo, hi + 1):
            t[b] = value if same else value + b - lo
    return t


def font_table(mapping):
    return [b if b < 0x20 else mapping.get(b, 0xFFFD) for b in range(256)]


def write_tables():
    out = ["// Generated by scripts/gen_uconv_data.py from the C library's iconv\n"
           "// tables and the published font encodings; do not edit.\n"
           '#include "libraries/strings/codepages/uconv_tables.h"']
    for name, iconv_name in CODE_PAGES:
        if iconv_name is None:
            values = tis620()
        else:
            cv = Iconv(iconv_name)
            values = [single(cv.decode(bytes([b]))) for b in range(0x80, 0x100)]
        out.append(c_array(name, "uint16_t", values))
    out.append(c_array("tableIso2022kr", "uint16_t", [0xFF80 + i for i in range(128)]))
    out.append(c_array("tableIso2022cn", "uint16_t", [0xFF80 + i for i in range(128)]))
    out.append(c_array("tableSymbol", "uint16_t", font_table(SYMBOL)))
    out.append(c_array("tableWingdings", "uint16_t", wingdings()))
    out.append(c_array("tableZDingbat", "uint16_t", font_table(ZAPF)))
    path = os.path.join(ROOT, "libraries/strings/codepages/uconv_tables.cpp")
    with open(path, "w") as f:
        f.write("\n\n".join(out) + "\n")


# ---- CJK maps ---------------------------------------------------------------

CJK = [  # (map name, iconv name, trail bytes, with a direct index)
    ("Korean", "CP949", range(0x41, 0xFF), False),
    ("Japanese", "CP932", range(0x40, 0xFD), False),
    ("Big5", "CP950", range(0x40, 0xFF), False),
    ("Gb", "GB18030", range(0x40, 0xFF), True),
]
MIN_DIRECT = 24  # runs at least this long become direct ranges


def build_map(iconv_name, trails):
    cv = Iconv(iconv_name)
    codes = {}
    for lead in range(0x81, 0xFF):
        for trail in trails:
            u = cv.decode(bytes([lead, trail]))
            if u is not None and len(u) == 1 and u[0] != 0xFFFD:
                codes[lead << 8 | trail] = u[0]
    ordered = sorted(codes)
    direct, table, shifts = [], [], []
    i = 0
    while i < len(ordered):
        j = i + 1
        while (j < len(ordered) and j - i < 255 and ordered[j] == ordered[j - 1] + 1
               and codes[ordered[j]] == codes[ordered[j - 1]] + 1):
            j += 1
        if j - i >= MIN_DIRECT:
            direct.append((ordered[i], codes[ordered[i]], j - i))
        else:
            for k in range(i, j):
                code = ordered[k]
                if not shifts or shifts[-1][0] + (len(table) - shifts[-1][1]) != code:
                    shifts.append((code, len(table)))
                table.append(codes[code])
        i = j
    return codes, direct, table, shifts


def direct_index(codes, trails):
    """A lead-byte table into rows of the trail bytes: for each lead byte the
    offset of its row (0xFFFF for a lead byte without codes), and the rows,
    one unit per trail byte (0 where the map has no code)."""
    leads, rows = [], []
    for lead in range(256):
        row = [codes.get(lead << 8 | t, 0) for t in trails]
        if not any(row):
            leads.append(0xFFFF)
            continue
        leads.append(len(rows))
        rows.extend(row)
    if len(rows) > 0xFFFF:
        sys.exit("direct index too large")
    return leads, rows


def gb18030_ranges():
    cv = Iconv("GB18030")
    entries, gaps = [], []
    for linear in range(39420):
        b = bytes([0x81 + linear // 12600, 0x30 + linear % 12600 // 1260,
                   0x81 + linear % 1260 // 10, 0x30 + linear % 10])
        u = cv.decode(b)
        if u is None or len(u) != 1:
            # A few indices that later editions moved to two-byte codes are
            # refused by iconv; they keep the run's delta, which is the
            # character the first edition gave them.
            gaps.append(linear)
            continue
        delta = (u[0] - linear) & 0xFFFF
        if not entries or entries[-1][1] != delta:
            entries.append((linear, delta))
    entries.append((39420, 0))  # closing entry
    if len(gaps) > 64:
        sys.exit("unexpected GB18030 gaps: %d" % len(gaps))
    return entries


def write_cjk():
    out = ["// Generated by scripts/gen_uconv_data.py from the C library's iconv\n"
           "// converters (CP949, CP932, CP950 and GB18030); do not edit.\n"
           '#include "libraries/strings/codepages/uconv_cjk_data.h"']
    for name, iconv_name, trails, indexed in CJK:
        codes, direct, table, shifts = build_map(iconv_name, trails)
        out.append("// %s: %d codes, %d direct ranges, %d table entries in %d shift ranges"
                   % (name, len(codes), len(direct), len(table), len(shifts)))
        out.append(c_array("cjk%sTable" % name, "uint16_t", table))
        out.append(pairs("cjk%sShifts" % name, "Uconv_ShiftRange",
                         shifts + [(0xFFFF, len(table))]))
        out.append(pairs("cjk%sDirect" % name, "Uconv_DirectRange",
                         [(c, u) for c, u, _ in direct] + [(0xFFFF, 0)]))
        out.append(c_array("cjk%sLengths" % name, "uint8_t",
                           [n for _, _, n in direct], per_line=20, fmt="%d"))
        index = "nullptr, nullptr, 0"
        if indexed:
            leads, rows = direct_index(codes, trails)
            out.append("// %s two-byte codes indexed directly: row offsets by lead byte\n"
                       "// (0xFFFF none), then rows of trail bytes 0x%02X-0x%02X (0 none)"
                       % (name, trails[0], trails[-1]))
            out.append(c_array("cjk%sLeadRows" % name, "uint16_t", leads))
            out.append(c_array("cjk%sRows" % name, "uint16_t", rows))
            index = "cjk%sLeadRows, cjk%sRows, 0x%02X" % (name, name, trails[0])
        out.append("const Uconv_HardCodedMap cjk%sMap = {cjk%sTable, %d, cjk%sShifts, %d,\n"
                   "    cjk%sDirect, cjk%sLengths, %d, %s};"
                   % (name, name, len(table), name, len(shifts), name, name, len(direct),
                      index))
    ranges = gb18030_ranges()
    out.append("// GB18030 four-byte ranges of the BMP: {first linear index, delta},\n"
               "// closed by {39420, 0}")
    out.append(pairs("cjkGb18030Ranges", "Uconv_Gb18030Range", ranges))
    out.append("const uint32_t cjkGb18030RangeCount = %d;" % len(ranges))
    path = os.path.join(ROOT, "libraries/strings/codepages/uconv_cjk_data.cpp")
    with open(path, "w") as f:
        f.write("\n\n".join(out) + "\n")


if __name__ == "__main__":
    write_tables()
    write_cjk()
