#!/usr/bin/python3
"""Builds the DrawingML preset shape resource and its compiled tables.

Stage 1 (--extract JAR): reads presetShapeDefinitions.xml from the jar of
Debian 12's libapache-poi-java 4.0.1 package (fetched with
`apt-get download libapache-poi-java`, unpacked with `dpkg-deb -x`; the jar
is usr/share/java/poi-4.0.1.jar), removes the white space between tags and
the namespace attributes, and writes it gzipped with a provenance header
beside it.

The data is ECMA-376's preset shape definitions, available from Ecma to all
interested parties without restriction; the Debian packaging is
Apache-2.0. The build needs neither Java nor a download: the outputs are
committed.

Stage 2 (--compile, the default) compiles that resource into the byte
tables the Office drawing emitter interprets (escher_preset_tables.cpp):
per preset, in the emitter's index order (names without regard to case),
a header word, a program of guide and path bytes and its own constants.
--check compiles and compares with the committed tables instead of
writing them (exit status 1 on a difference).

Standard library only.
"""
import argparse
import gzip
import hashlib
import os
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

MEMBER = 'org/apache/poi/sl/draw/geom/presetShapeDefinitions.xml'
PACKAGE = 'libapache-poi-java 4.0.1-4 (Debian 12)'


def squeeze(xml):
    text = xml.decode('utf-8-sig')
    text = re.sub(r'<\?xml[^>]*\?>', '', text)
    text = re.sub(r'\s+xmlns(:\w+)?="[^"]*"', '', text)
    text = re.sub(r'>\s+<', '><', text)
    return text.strip().encode('utf-8')


def extract(jar, out):
    with zipfile.ZipFile(jar) as z:
        raw = z.read(MEMBER)
    data = squeeze(raw)
    with open(out, 'wb') as f:
        f.write(gzip.compress(data, 9, mtime=0))
    with open(out + '.txt', 'w') as f:
        f.write('DrawingML preset shape definitions, squeezed and gzipped.\n')
        f.write('Source package: %s\n' % PACKAGE)
        f.write('Source file: usr/share/java/poi-4.0.1.jar, member %s\n' % MEMBER)
        f.write('Source SHA-256: %s\n' % hashlib.sha256(raw).hexdigest())
        f.write('Resource SHA-256 (inflated): %s\n' % hashlib.sha256(data).hexdigest())
        f.write('Terms: ECMA-376 preset shape definitions, available to all interested parties without '
                'restriction (Ecma bylaws 9.4); the Debian packaging is Apache-2.0.\n')
        f.write('Made by scripts/gen_preset_shapes.py --extract.\n')
    return len(raw), len(data)


# Constants every preset shares, addressed by value indices 0-67.
SHARED = [21600000, 21599999, 16200000, 10800000, 5400000, 3600000, 2700000, 1800000, 1142319, 400000, 200000,
          112963, 112500, 105146, 100000, 92388, 75000, 73490, 64977, 62500, 50000, 48123, 38268, 37500, 33333,
          29289, 25000, 23520, 21600, 20000, 18750, 16667, 12500, 11760, 10800, 10000, 8333, 2000, 1000, 600,
          500, 300, 100, 32, 20, 16, 14, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -8333, -16667, -20833,
          -38333, -46667, -5400000, -10800000]
OWN_FIRST, OWN_LAST = 68, 228
# Shape-size variables, value indices 229-254.
BUILTINS = {}
for i, n in enumerate(['ss', 'ssd6', 'ssd8', 'ssd16', 'ssd32', 'w', 'hc', 'wd2', 'wd3', 'wd4', 'wd5', 'wd6', 'wd8',
                       'wd12', 'wd32', 'r', 'h', 'vc', 'hd2', 'hd3', 'hd4', 'hd5', 'hd6', 'hd8', 'hd10', 'b']):
    BUILTINS[n] = 229 + i
NAMED = {'l': 0, 't': 0, 'cd2': 10800000, 'cd4': 5400000, '3cd4': 16200000, 'cd8': 2700000, '3cd8': 8100000,
         '5cd8': 13500000, '7cd8': 18900000}
OPERATORS = ['*/', '+-', '+/', '?:', 'abs', 'at2', 'cat2', 'cos', 'max', 'min', 'mod', 'pin', 'sat2', 'sin', 'sqrt',
             'tan']
NARGS = [3, 3, 3, 3, 1, 2, 3, 2, 2, 2, 3, 3, 3, 2, 1, 2]
FILLS = {'none': 0, 'norm': 1, 'lighten': 2, 'lightenLess': 3, 'darken': 4, 'darkenLess': 5}
COMMANDS = {'moveTo': (0, None), 'lnTo': (1, None), 'arcTo': (2, ('wR', 'hR', 'stAng', 'swAng')), 'close': (3, ()),
            'quadBezTo': (4, None), 'cubicBezTo': (5, None)}
TABLES = 'libraries/drawing/escher/escher_preset_tables.cpp'
METADATA = 'libraries/drawing/escher/escher_metadata.cpp'


class Preset:
    def __init__(self, el):
        self.name = el.tag
        self.refs = {}  # name -> slot; a name given twice takes its new slot from there on
        slots = 0
        self.consts = []
        self.program = bytearray()
        adjusts = el.findall('./avLst/gd')
        guides = el.findall('./gdLst/gd')
        self.adjust_names = [g.get('name') for g in adjusts]
        if len(guides) > 255 or len(adjusts) > 31 or len(adjusts) + len(guides) > 256:
            raise ValueError('%s: too many guides' % self.name)
        self.program.append(len(guides))
        for g in adjusts:
            op, arg = g.get('fmla').split()
            if op != 'val':
                raise ValueError('%s: adjust %s is not a value' % (self.name, g.get('name')))
            kind, byte = self.arg(arg)
            if not kind:
                raise ValueError('%s: adjust default %s is not a constant' % (self.name, arg))
            self.program.append(byte)
            self.refs[g.get('name')] = slots
            slots += 1
        for g in guides:
            parts = g.get('fmla').split()
            op, args = parts[0], parts[1:]
            if op == 'val':
                op, args = '+-', [args[0], '0', '0']
            code = OPERATORS.index(op)
            # A few formulas of the source carry a stray trailing argument
            # ("+- xH 0 dxB 0"): the operator takes the ones it needs.
            args = args[:NARGS[code]]
            if len(args) != NARGS[code]:
                raise ValueError('%s: %s takes %d arguments' % (self.name, op, NARGS[code]))
            coded = [self.arg(a) for a in args]
            kinds = 0
            for i, (kind, _) in enumerate(coded):
                kinds |= kind << (2 - i)
            self.program.append(code << 4 | kinds)
            self.program.extend(b for _, b in coded)
            self.refs[g.get('name')] = slots
            slots += 1
        self.rect(el.find('rect'))
        paths = el.findall('./pathLst/path')
        for n, path in enumerate(paths):
            self.path(path, n == len(paths) - 1)
        if not paths:
            self.program.append(0x70)

    def arg(self, token):
        """(kind, byte): kind 1 for a value index, 0 for a guide reference."""
        if token in self.refs:
            return 0, self.refs[token]
        if token in BUILTINS:
            return 1, BUILTINS[token]
        value = NAMED[token] if token in NAMED else int(token)
        if value in SHARED:
            return 1, SHARED.index(value)
        if value not in self.consts:
            self.consts.append(value)
        index = OWN_FIRST + self.consts.index(value)
        if index > OWN_LAST:
            raise ValueError('%s: too many constants' % self.name)
        return 1, index

    def rect(self, el):
        # Four 2-bit kinds (l, r, t, b from bit 0): 0 none, 1 guide, 2 value.
        kinds, args = 0, []
        for i, side in enumerate(('l', 'r', 't', 'b')):
            token = el.get(side) if el is not None else None
            if token is None:
                continue
            kind, byte = self.arg(token)
            kinds |= (2 if kind else 1) << (2 * i)
            args.append(byte)
        self.program.append(kinds)
        self.program.extend(args)

    def path(self, el, last):
        head = FILLS[el.get('fill', 'norm')]
        if el.get('stroke', 'true') not in ('false', '0'):
            head |= 8
        sizes = []
        for bit, attr in ((16, 'w'), (32, 'h')):
            if el.get(attr) is not None:
                kind, byte = self.arg(el.get(attr))
                if not kind:
                    raise ValueError('%s: path %s is not a constant' % (self.name, attr))
                head |= bit
                sizes.append(byte)
        self.program.append(head)
        self.program.extend(sizes)
        for cmd in el:
            code, names = COMMANDS[cmd.tag]
            if names is None:
                tokens = [v for pt in cmd.findall('pt') for v in (pt.get('x'), pt.get('y'))]
            else:
                tokens = [cmd.get(a) for a in names]
            coded = [self.arg(t) for t in tokens]
            kinds = 0
            for i, (kind, _) in enumerate(coded[:4]):
                kinds |= kind << i
            self.program.append(code << 4 | kinds)
            self.program.extend(b for _, b in coded[:4])
            if len(coded) > 4:
                rest = 0
                for i, (kind, _) in enumerate(coded[4:]):
                    rest |= kind << i
                self.program.append(rest)
                self.program.extend(b for _, b in coded[4:])
        self.program.append(0x70 if last else 0x60)


def code_list(name, pattern, text):
    m = re.search(pattern, text, re.S)
    if m is None:
        raise ValueError('%s not found in %s' % (name, METADATA))
    return m.group(1)


def check_names(presets, root_dir):
    """The resource's presets in the emitter's index order, and each
    preset's adjust names where the emitter's name lists put them."""
    text = open(os.path.join(root_dir, METADATA)).read()
    names = re.findall(r'"([A-Za-z0-9]+)"', code_list('presetNames', r'presetNames\[[^]]*\] = \{(.*?)\};', text))
    got = [p.name for p in presets]
    if [n.lower() for n in names] != [n.lower() for n in got]:
        raise ValueError('preset names differ from the emitter\'s list')
    adj_vf = [int(v) for v in code_list('adjVf', r'adjVf\[\] = \{(.*?)\};', text).replace(',', ' ').split()]
    for i, p in enumerate(presets):
        if i in adj_vf:
            lst = ['adj', 'vf']
        elif i == 55:
            lst = ['vf']
        elif i in (102, 134):
            lst = ['hf', 'vf']
        elif i == 160 or 166 <= i <= 168:
            lst = ['adj', 'hf', 'vf']
        else:
            lst = ['adj%d' % n for n in range(1, 9)]
        for n, a in enumerate(p.adjust_names):
            if n >= len(lst) or lst[n] != a:
                raise ValueError('%s: adjust %s is not at %d of its name list' % (p.name, a, n))


def compile_tables(resource, root_dir):
    raw = gzip.open(resource).read()
    root = ET.fromstring(raw)
    presets = sorted((Preset(el) for el in root), key=lambda p: p.name.lower())
    check_names(presets, root_dir)
    header, commands, consts = [], bytearray(), []
    for p in presets:
        if len(commands) > 0xFFFF or len(consts) > 0x7FF:
            raise ValueError('tables too large for the header words')
        header.append(len(commands) << 16 | len(consts) << 5 | len(p.adjust_names))
        commands += p.program
        consts += p.consts
    out = ['// Generated by scripts/gen_preset_shapes.py from %s: do not edit.' % os.path.basename(resource),
           '// Source package: %s;' % PACKAGE,
           '// file usr/share/java/poi-4.0.1.jar, member %s;' % MEMBER,
           '// resource SHA-256 (inflated) %s.' % hashlib.sha256(raw).hexdigest(),
           '// Terms: ECMA-376 preset shape definitions, available to all interested parties',
           '// without restriction (Ecma bylaws 9.4); the Debian packaging is Apache-2.0.',
           '#include "libraries/drawing/escher/escher_preset_tables.h"',
           '',
           'const uint32_t Escher_Preset_header[%d] = {' % len(header)]
    out += wrap(['0x%08X' % v for v in header])
    out += ['};', '', 'const int32_t Escher_Preset_shared[%d] = {' % len(SHARED)]
    out += wrap([str(v) for v in SHARED])
    out += ['};', '', 'const int32_t Escher_Preset_constants[%d] = {' % max(1, len(consts))]
    out += wrap([str(v) for v in consts] or ['0'])
    out += ['};', '', 'const uint8_t Escher_Preset_commands[%d] = {' % len(commands)]
    out += wrap(['%d' % b for b in commands])
    out += ['};', '', 'const uint32_t Escher_Preset_commandsLength = %d;' % len(commands),
            'const uint32_t Escher_Preset_constantsLength = %d;' % len(consts), '']
    return '\n'.join(out), len(commands), len(consts)


def wrap(items, width=116):
    lines, line = [], '   '
    for item in items:
        if len(line) + len(item) + 2 > width:
            lines.append(line)
            line = '   '
        line += ' ' + item + ','
    if line.strip():
        lines.append(line)
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--extract', metavar='JAR')
    ap.add_argument('--out', default='libraries/drawing/escher/preset_shapes.xml.gz')
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    ap.add_argument('--check', action='store_true')
    a = ap.parse_args()
    if a.extract:
        raw, squeezed = extract(a.extract, a.out)
        print('%d bytes read, %d bytes squeezed' % (raw, squeezed))
        return 0
    text, ncommands, nconsts = compile_tables(os.path.join(a.root, a.out), a.root)
    target = os.path.join(a.root, TABLES)
    if a.check:
        with open(target) as f:
            same = f.read() == text
        print('%s: %s' % (TABLES, 'up to date' if same else 'differs from the resource'))
        return 0 if same else 1
    with open(target, 'w') as f:
        f.write(text)
    print('%d command bytes, %d constants' % (ncommands, nconsts))
    return 0


if __name__ == '__main__':
    sys.exit(main())
