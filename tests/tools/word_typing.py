"""The words a typing sweep types over in a word-processing document, read
for the tests without the viewer: a .docx through its package's XML, a
.doc through its streams (python3-olefile, the tools beside the Word
reader's tests).

  word_typing.py pick FILE
    One line per case, in the document's order: "CASE <kind> <word> 0", the
    last word of the first table cell, list item, field result, link's
    text, plain paragraph, header paragraph and footer paragraph (kinds
    cell, item, field, link, paragraph, header, footer) whose last word (two
    letters or more, then at most punctuation) stands nowhere else in the
    document's text, in any case, so that a search's first match is that
    word, and the first such word of a plain paragraph that another word
    follows after a space (kind middle); or "SKIP <reason>" alone. (A
    .doc's headers and footers are one story: its cases there are of kind
    header.)
    A workbook's cases are the first two text cells of its first sheet
    whose last word stands nowhere else in its cells (kind cell); a
    presentation's the first text shape of its first slide whose last word
    stands nowhere else on the slide (kind paragraph, read by
    slide_shapes.py).
  word_typing.py turn FILE OUT WORD
    Writes OUT, FILE with the word's letters turned round by one (its first
    letter moved to its end: the same letters, so the line keeps its
    length): the two drawn side by side show where the word stands on the
    screen, where the viewer's search does not reach it (a header's text).
    Prints "OK", or "SKIP <reason>".
  word_typing.py check PLAIN SAVED WORD=MARKER... [-- SAVED WORD=MARKER...]...
    Prints "OK", or one line per fault: the saved document must read as
    PLAIN (the document as a save writes it unchanged) with each word
    replaced by its marker and nothing else changed: for a .docx what python-docx reads of both (the paragraphs'
    texts with each run's bold, italic, size and font, the tables' cells,
    the sections, the headers and footers: docx_dump.py); for a .doc the
    main and header stories' characters with the fields' marks, the field
    tables, and the fonts of every character the save keeps
    (word_char_fonts.py), each marker's in its word's fonts; for a workbook
    every cell's value (openpyxl, xlrd), the marker added to the end of the
    word's cell; for a presentation the texts of the first slide's text
    shapes (slide_shapes.py). With more than one saved document (each
    after "--" with its words), each one's lines follow a line "== N", N
    counting them from 0: PLAIN is read once for all of them."""
import contextlib
import functools
import io
import os
import re
import runpy
import struct
import sys
import zipfile

sys.dont_write_bytecode = True  # no cache of the module beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
WORD_TOOLS = os.path.join(HERE, '..', '..', 'libraries', 'word', 'tests', 'tools')
DOCX_DUMP = os.path.join(HERE, '..', '..', 'libraries', 'export', 'tests', 'docx_dump.py')
sys.path.insert(0, WORD_TOOLS)

KINDS = ('cell', 'item', 'field', 'link', 'paragraph', 'middle', 'header', 'footer')
# A word in mid-sentence: another word follows it after a space.
MIDDLE_WORD = re.compile(r'(?:^|(?<=\s))([A-Za-z]{2,}) (?=[A-Za-z])')
LAST_WORD = re.compile(r'\b([A-Za-z]{2,})[\s.,;:!?)"\'\u2019\u201d]*$')

# ---- .docx ----

W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'


def docx_paragraphs(path):
    """(kind, text, field result texts, link texts) of the body's paragraphs, then the headers' and the
    footers'."""
    from lxml import etree
    out, everything = [], []
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        parts = ['word/document.xml'] + sorted(n for n in names if re.match(r'word/header\d*\.xml$', n)) + \
            sorted(n for n in names if re.match(r'word/footer\d*\.xml$', n))
        for name in names:
            if name.endswith('.xml') and name.startswith('word/'):
                x = etree.fromstring(z.read(name))
                everything.append(''.join(t.text or '' for t in x.iter(W + 't')))
        for part in parts:
            if part not in names:
                continue
            root = etree.fromstring(z.read(part))
            for p in root.iter(W + 'p'):
                if any(a.tag in (W + 'txbxContent',) for a in p.iterancestors()):
                    continue
                text, results, depth, state, links, link = '', [], 0, [], [], None
                for e in p.iter(W + 't', W + 'fldChar', W + 'fldSimple', W + 'tab', W + 'br'):
                    if e.tag == W + 'fldChar':
                        kind = e.get(W + 'fldCharType')
                        if kind == 'begin':
                            state.append('code')
                        elif kind == 'separate' and state:
                            state[-1] = 'result'
                            results.append('')
                        elif kind == 'end' and state:
                            state.pop()
                    elif e.tag == W + 'fldSimple':
                        results.append(''.join(t.text or '' for t in e.iter(W + 't')))
                    elif e.tag == W + 't':
                        if state and state[-1] == 'result':
                            results[-1] += e.text or ''
                        # A link's text: the runs of one w:hyperlink.
                        owner = next((a for a in e.iterancestors(W + 'hyperlink')), None)
                        if owner is not None:
                            if owner is not link:
                                links.append('')
                                link = owner
                            links[-1] += e.text or ''
                        text += e.text or ''
                    else:
                        text += '\t' if e.tag == W + 'tab' else '\n'
                ancestors = [a.tag for a in p.iterancestors()]
                if part != 'word/document.xml':
                    kind = 'header' if 'header' in part else 'footer'
                elif W + 'tc' in ancestors:
                    kind = 'cell'
                elif p.find(W + 'pPr/' + W + 'numPr') is not None:
                    kind = 'item'
                else:
                    kind = 'paragraph'
                # Only a cell's last paragraph ends the cell.
                if kind == 'cell' and p.getnext() is not None and p.getnext().tag == W + 'p':
                    kind = 'paragraph-in-cell'
                out.append((kind, text, results, links))
    return out, '\n'.join(everything)


# ---- .doc ----

def doc_paragraphs(path):
    import word_doc
    o, w = word_doc.open_doc(path)
    if struct.unpack_from('<H', w, 2)[0] < 0xC1:
        raise SystemExit('SKIP a Word 6/95 file, which the tools do not read')
    t = word_doc.table(o, w)
    text = word_doc.text(w, t, 'replace')
    ccp = [struct.unpack_from('<i', w, 0x4C + 4 * k)[0] for k in range(6)]  # text, notes, header, ...
    main = text[:ccp[0]]
    header = text[ccp[0] + ccp[1]:ccp[0] + ccp[1] + ccp[2]]
    items = set()
    listed = run(os.path.join(WORD_TOOLS, 'word_lists.py'), path)
    for line in listed.splitlines():
        m = re.match(r'(\d+) (\d+) (.*)$', line)
        if m and not line.startswith('LFO'):
            items.add(m.group(3))
    out = []
    for story, kind0 in ((main, None), (header, 'header')):
        start = 0
        for i, c in enumerate(story):
            if c not in '\r\x07':
                continue
            raw = story[start:i]
            start = i + 1
            results, plain, depth, result, codes, links, linked = [], '', 0, [], [], [], []
            # The places in plain of the results of fields worked out from
            # their codes (an author, a date): the reader lets only a link's
            # text and a text form field's result be typed into.
            frozen, typed = set(), []
            for ch in raw:
                if ch == '\x13':
                    depth += 1
                    result.append(False)
                    codes.append('')
                elif ch == '\x14' and result:
                    result[-1] = True
                    # A HYPERLINK field's result is a link's text.
                    code = codes[-1].split()[:1]
                    linked.append(code == ['HYPERLINK'])
                    typed.append(code in (['HYPERLINK'], ['FORMTEXT']))
                    results.append('')
                elif ch == '\x15' and result:
                    result.pop()
                    codes.pop()
                elif ch >= ' ' or ch == '\t':
                    if result and not result[-1]:
                        codes[-1] += ch
                    if not result or result[-1]:
                        if result and not typed[-1]:
                            frozen.add(len(plain))
                        plain += ch
                        if result:
                            results[-1] += ch
            if kind0:
                kind = kind0
            elif c == '\x07':
                kind = 'cell'
            elif plain in items:
                kind = 'item'
            else:
                kind = 'paragraph'
            links = [r for r, l in zip(results, linked) if l]
            results = [r for r, l, t in zip(results, linked, typed) if not l and t]
            out.append((kind, plain, results, links, frozen))
    # The text as drawn, for the words' uniqueness: the fields' codes left
    # out (the search does not look at them).
    shown, depth = '', []
    for ch in text:
        if ch == '\x13':
            depth.append(False)
        elif ch == '\x14' and depth:
            depth[-1] = True
        elif ch == '\x15' and depth:
            depth.pop()
        elif not depth or depth[-1]:
            shown += ch
    return out, shown


# ---- .xlsx and .xls ----

def sheet_cells(path):
    """{(sheet, row, column): text} of every cell holding a value, the values as text."""
    out = {}
    if path.endswith('.xlsx'):
        import openpyxl
        wb = openpyxl.load_workbook(path)
        for si, ws in enumerate(wb.worksheets):
            for row in ws.iter_rows():
                for c in row:
                    if c.value is not None:
                        out[(si, c.row, c.column)] = str(c.value)
    else:
        import xlrd
        wb = xlrd.open_workbook(path)
        for si in range(wb.nsheets):
            ws = wb.sheet_by_index(si)
            for r in range(ws.nrows):
                for c in range(ws.ncols):
                    v = ws.cell_value(r, c)
                    if v != '':
                        out[(si, r, c)] = str(v)
    return out


def sheet_cases(path):
    try:
        cells = sheet_cells(path)
    except Exception as e:  # noqa: BLE001 - a file the tools cannot read is skipped by its reason
        raise SystemExit('SKIP the tools cannot read it (%s)' % type(e).__name__)
    everything = '\n'.join(cells.values()).lower()
    chosen = []
    for key in sorted(k for k in cells if k[0] == 0):
        m = LAST_WORD.search(cells[key])
        if m is None or not isinstance(cells[key], str) or everything.count(m.group(1).lower()) != 1:
            continue
        chosen.append(('cell', m.group(1), 0, cells[key], '', len(chosen)))
        if len(chosen) == 2:
            break
    if not chosen:
        raise SystemExit('SKIP no text cell of the first sheet ends in a word found nowhere else')
    return chosen


# ---- .pptx and .ppt ----

def slide(path):
    import slide_shapes
    return slide_shapes.texts_of(path)


def slide_cases(path):
    texts = slide(path)
    if texts is None:
        raise SystemExit('SKIP the tools cannot read its first slide')
    everything = '\n'.join(texts).lower()
    chosen = []
    for text in texts:
        m = LAST_WORD.search(text)
        if m is None or everything.count(m.group(1).lower()) != 1:
            continue
        chosen.append(('paragraph', m.group(1), 0, text, '', len(chosen)))
        break  # one word: the sweep's runs are long
    if not chosen:
        raise SystemExit('SKIP no text shape of the first slide ends in a word of two letters or more found '
                         'nowhere else on the slide')
    return chosen


def slides(path):
    return path.lower().endswith(('.ppt', '.pptx', '.pptm'))


def cases(path):
    """(kind, word, occurrence, paragraph text, field result) of the cases, in the document's order."""
    if path.endswith('.xlsx') or path.endswith('.xls'):
        return sheet_cases(path)
    if slides(path):
        return slide_cases(path)
    try:
        paragraphs, everything = (docx_paragraphs if path.endswith('.docx') else doc_paragraphs)(path)
    except SystemExit:
        raise
    except Exception as e:  # noqa: BLE001 - a file the tools cannot read is skipped by its reason
        raise SystemExit('SKIP the tools cannot read it (%s)' % type(e).__name__)
    groups = [[p for p in paragraphs if p[0] not in ('header', 'footer')],
              [p for p in paragraphs if p[0] == 'header'], [p for p in paragraphs if p[0] == 'footer']]
    chosen = {}
    offset = 0
    for group in groups:
        at = 0
        for kind, text, results, links, *rest in group:
            frozen = rest[0] if rest else ()
            for k, source in (('field', results[-1] if results else ''), ('link', links[-1] if links else ''),
                              ('middle', text if kind == 'paragraph' else ''), (kind, text)):
                m = (MIDDLE_WORD if k == 'middle' else LAST_WORD).search(source)
                if k not in KINDS or k in chosen or m is None:
                    continue
                if k in ('middle', kind) and m.start(1) in frozen:
                    continue  # a field's result that is not typed into
                word = m.group(1)
                # One case a word: a link's last word may end its paragraph too.
                if any(c[1] == word for c in chosen.values()):
                    continue
                where = at + (text.rfind(source) if k in ('field', 'link') else 0) + m.start(1)
                # The word stands nowhere else in the file's text (hidden
                # text among it; a .doc's field codes not), so the search's
                # first match is the one meant.
                if len(re.findall(re.escape(word), everything, re.I)) != 1:
                    continue
                before = 0
                chosen[k] = (k, word, before, text, source if k in ('field', 'link') else '', offset + where)
            at += len(text) + 1
        offset += at
    if not chosen:
        raise SystemExit('SKIP no cell, item, field result or paragraph ends in a word of two letters or more '
                         'found nowhere else in the text')
    return sorted(chosen.values(), key=lambda c: c[5])


def pick(path):
    try:
        import docx  # noqa: F401 - the checks' readers
        import olefile  # noqa: F401
    except ImportError:
        raise SystemExit('SKIP python3-olefile or python-docx is missing')
    for kind, word, before, text, result, where in cases(path):
        print('CASE %s %s %d' % (kind, word, before))


# ---- turn ----

def turn(path, out, word):
    turned = word[1:] + word[0]
    if turned == word:
        return 'SKIP its letters turned round read the same'
    if path.endswith(('.docx', '.pptx', '.pptm')):
        with zipfile.ZipFile(path) as z:
            members = [(i, z.read(i.filename)) for i in z.infolist()]
        done = False
        # The word whole inside one text element (of a document's parts, or
        # of the first slide's).
        pattern = re.compile(r'(<[wa]:t(?: [^>]*)?>[^<]*?)\b' + re.escape(word) + r'\b')
        parts = re.compile(r'(word/.*|ppt/slides/slide1)\.xml$')
        with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
            for info, data in members:
                if not done and parts.match(info.filename):
                    text = data.decode('utf-8')
                    changed = pattern.sub(lambda m: m.group(1) + turned, text, count=1)
                    if changed != text:
                        done = True
                        data = changed.encode('utf-8')
                z.writestr(info, data)
        return 'OK' if done else 'SKIP the word is not whole in one text run'
    import shutil
    import word_doc
    shutil.copyfile(path, out)
    if path.endswith('.ppt'):
        # The word's characters in the slides' text records, 8-bit or
        # 16-bit, where they stand once in the stream.
        o = word_doc.olefile.OleFileIO(out, write_mode=True)
        data = bytearray(o.openstream('PowerPoint Document').read())
        found = [(data.find(word.encode(e)), e) for e in ('cp1252', 'utf-16-le')
                 if data.count(word.encode(e)) == 1]
        if len(found) != 1:
            o.close()
            return 'SKIP the word is not once in the slides\' text'
        at, encoding = found[0]
        data[at:at + len(word.encode(encoding))] = turned.encode(encoding)
        o.write_stream('PowerPoint Document', bytes(data))
        o.close()
        return 'OK'

    o, w = word_doc.open_doc(out, write_mode=True)
    t = word_doc.table(o, w)
    text = word_doc.text(w, t, 'replace')
    at = [m.start() for m in re.finditer(r'\b' + re.escape(word) + r'\b', text)]
    if len(at) != 1:
        o.close()
        return 'SKIP the word is not once in the text'
    places = []  # (byte offset, width) of each letter
    for cp in range(at[0], at[0] + len(word)):
        for a, b, fc in word_doc.pieces(w, t):
            if a <= cp < b:
                places.append(((fc & ~0x40000000) // 2 + cp - a, 1) if fc & 0x40000000 else (fc + 2 * (cp - a), 2))
                break
    if len(places) != len(word):
        o.close()
        return 'SKIP the word is not in the piece table'
    for (offset, width), c in zip(places, turned):
        w[offset:offset + width] = c.encode('cp1252' if width == 1 else 'utf-16-le')
    o.write_stream('WordDocument', bytes(w))
    o.close()
    return 'OK'


# ---- check ----

@functools.lru_cache(maxsize=None)
def run(*args):
    """What the Python tool args[0] prints to its standard output given the
    arguments after it, as a run of its own would print it (what it printed
    before a fault included), run here: no interpreter started, the modules
    it uses read once, and a file read once for all the checks."""
    out, argv, path = io.StringIO(), sys.argv, list(sys.path)
    sys.argv, sys.path[:0] = list(args), [os.path.dirname(os.path.abspath(args[0]))]
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
            runpy.run_path(args[0], run_name='__main__')
    except BaseException:  # noqa: BLE001 - a tool that fails gives what it printed, as its run would
        pass
    finally:
        sys.argv, sys.path[:] = argv, path
    return out.getvalue()


@functools.lru_cache(maxsize=None)
def read_cells(path):
    return sheet_cells(path)


@functools.lru_cache(maxsize=None)
def read_slide(path):
    return slide(path)


@functools.lru_cache(maxsize=None)
def stories(path):
    """A .doc's main and header stories and its field tables."""
    import word_doc
    o, w = word_doc.open_doc(path)
    t = word_doc.table(o, w)
    text = word_doc.text(w, t, 'replace')
    ccp = [struct.unpack_from('<i', w, 0x4C + 4 * k)[0] for k in range(3)]
    fields = [list(word_doc.fields(w, t, at)) for at in (0x11A, 0x122)]
    return (text[:ccp[0]], text[ccp[0] + ccp[1]:ccp[0] + ccp[1] + ccp[2]],
            [[(ch, flt if ch == 19 else 0) for cp, ch, flt in f] for f in fields])


def check(original, saved, pairs):
    """The faults of the saved document."""
    faults = []
    if original.endswith('.xlsx') or original.endswith('.xls'):
        # Typing in a cell's text entry adds to the end of its text.
        theirs, ours = dict(read_cells(original)), sheet_cells(saved)
        for word, marker in pairs:
            for key, value in theirs.items():
                if word.lower() in value.lower():
                    theirs[key] = value + marker
        for key in sorted(set(theirs) | set(ours)):
            if theirs.get(key) != ours.get(key):
                faults.append('cell %s: %r then %r' % (key, theirs.get(key), ours.get(key)))
        faults = faults[:20]
    elif slides(original):
        theirs, ours = read_slide(original), slide(saved)
        if theirs is None or ours is None:
            faults.append('the first slide of a file cannot be read')
        else:
            for word, marker in pairs:
                theirs = [t.replace(word, marker) for t in theirs]
            if theirs != ours:
                faults.append('first slide: %r then %r' % (theirs, ours))
    elif original.endswith('.docx'):
        theirs, ours = run(DOCX_DUMP, original).splitlines(), run(DOCX_DUMP, saved).splitlines()
        expected = []
        for line in theirs:
            for word, marker in pairs:
                line = line.replace(word, marker)
            expected.append(line)
        for word, marker in pairs:
            if not any(marker in line for line in ours):
                faults.append('%s (typed over %s) is not in the saved document' % (marker, word))
        if expected != ours:
            import difflib
            faults += ['dump: ' + d for d in difflib.unified_diff(expected, ours, lineterm='', n=0)][2:22]
    else:
        main, header, fields = stories(original)

        def replaced(story, word, marker):
            """The story with the word replaced where it is drawn, not in fields' codes."""
            out, piece, depth = '', '', []
            for ch in story + '\x13':
                code = bool(depth) and not depth[-1]
                if ch in '\x13\x14\x15':
                    out += (piece if code else piece.replace(word, marker)) + ch
                    piece = ''
                    if ch == '\x13':
                        depth.append(False)
                    elif ch == '\x14' and depth:
                        depth[-1] = True
                    elif depth:
                        depth.pop()
                else:
                    piece += ch
            return out[:-1]
        for word, marker in pairs:
            main, header = replaced(main, word, marker), replaced(header, word, marker)
        main2, header2, fields2 = stories(saved)
        show = lambda s: s.translate({0x13: '{', 0x14: '|', 0x15: '}', 7: '\\a', 13: '\\n'})
        for word, marker in pairs:
            if marker not in main2 and marker not in header2:
                faults.append('%s (typed over %s) is not in the saved document' % (marker, word))
        for what, a, b in (('main story', main, main2), ('header story', header, header2)):
            if a != b:
                k = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                faults.append('%s differs at %d: %r then %r' % (what, k, show(a[max(0, k - 30):k + 30]),
                                                                 show(b[max(0, k - 30):k + 30])))
        if fields != fields2:
            faults.append('field tables differ: %s then %s' % (fields, fields2))
        fonts = os.path.join(WORD_TOOLS, 'word_char_fonts.py')
        changed = run(fonts, original, '--against', saved)
        faults += ['fonts: ' + line for line in changed.splitlines()]
        # Each marker in its word's fonts.

        def char_fonts(path):
            lines = run(fonts, path).splitlines()
            out = []
            for line in lines:
                if '\t' in line:
                    f, t = line.split('\t', 1)
                    out += [(c, f) for c in t]
            return out
        theirs, ours = char_fonts(original), char_fonts(saved)
        theirText, ourText = ''.join(c for c, f in theirs), ''.join(c for c, f in ours)
        for word, marker in pairs:
            a, b = theirText.find(word), ourText.find(marker)
            if a < 0 or b < 0:
                continue
            want = theirs[a][1]
            got = set(f for c, f in ours[b:b + len(marker)])
            if got != {want}:
                faults.append('fonts: %s is in %s, %s was in %s' % (marker, ', '.join(sorted(got)), word, want))
    return faults


def checks(original, args):
    """Prints the faults of each saved document of args (SAVED WORD=MARKER..., "--" between them)."""
    groups = [[]]
    for a in args:
        if a == '--':
            groups.append([])
        else:
            groups[-1].append(a)
    for n, (saved, *pairs) in enumerate(groups):
        if len(groups) > 1:
            print('== %d' % n)
        for f in check(original, saved, [tuple(a.split('=', 1)) for a in pairs]) or ['OK']:
            print(f)


if __name__ == '__main__':
    if sys.argv[1] == 'turn':
        print(turn(sys.argv[2], sys.argv[3], sys.argv[4]))
    elif sys.argv[1] == 'pick':
        try:
            pick(sys.argv[2])
        except SystemExit as e:
            if e.code not in (None, 0):
                print(e.code)
    else:
        checks(sys.argv[2], sys.argv[3:])
