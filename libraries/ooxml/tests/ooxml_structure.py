# What a save of an OOXML package (.docx, .xlsx, .pptx) lost of the
# structure of its XML parts, compared element by element and attribute by
# attribute with its source.
#
#   ooxml_structure.py compare ALLOWED PAIRS
#     PAIRS holds one line per saved document: "name<TAB>source<TAB>saved".
#     For every XML part of each source package the saved package must hold
#     as many elements of each name under a parent of each name, and every
#     attribute value an element of a name under a parent of a name had
#     (a multiset: two w:jc w:val="center" need two back). Each loss is a
#     key, one of
#       "NAME PART: (part)"                      the part is gone
#       "NAME PART: PARENT/ELEMENT"              fewer such elements
#       "NAME PART: PARENT/ELEMENT@ATTR=VALUE"   fewer elements with that value
#     with qualified names in the source's prefixes (the root's parent is
#     empty). ALLOWED holds one line per loss a save may make,
#     "PATTERN | reason", PATTERN a shell pattern over the key; blank lines
#     and lines starting with # are skipped. Prints "LOSS key (before ->
#     after)" for every loss no line allows, "UNUSED pattern" for every line
#     that allowed nothing (the list only shrinks), and "USED count pattern"
#     for the others; exits 0.
import fnmatch
import sys
import zipfile
from collections import Counter

from lxml import etree


def qname(tag, prefixes):
    if not isinstance(tag, str):
        return None
    if tag[0] != '{':
        return tag
    uri, local = tag[1:].split('}', 1)
    prefix = prefixes.get(uri)
    if prefix is None:
        prefix = 'ns%d' % len(prefixes)
        prefixes[uri] = prefix
    return prefix + ':' + local if prefix else local


XML_URI = 'http://www.w3.org/XML/1998/namespace'


def learn_prefixes(root, prefixes):
    for e in root.iter():
        if not isinstance(e.tag, str):
            continue
        for prefix, uri in e.nsmap.items():
            if uri not in prefixes:
                prefixes[uri] = prefix or ''


def census(data, prefixes):
    """Element counts and attribute values of one XML part."""
    root = etree.fromstring(data, etree.XMLParser(resolve_entities=False, huge_tree=True))
    learn_prefixes(root, prefixes)
    elements = Counter()
    values = Counter()
    for e in root.iter():
        name = qname(e.tag, prefixes)
        if name is None:
            continue
        parent = e.getparent()
        pname = qname(parent.tag, prefixes) if parent is not None else ''
        key = pname + '/' + name
        elements[key] += 1
        for attr, value in e.attrib.items():
            values[key + '@' + qname(attr, prefixes) + '=' + value] += 1
    return elements, values


def xml_parts(z):
    out = {}
    for info in z.infolist():
        n = info.filename
        if n.endswith('/'):
            continue
        data = z.read(n)
        head = data[:512].lstrip()
        if head.startswith(b'\xef\xbb\xbf'):
            head = head[3:].lstrip()
        if not head.startswith(b'<'):
            continue
        out[n] = data
    return out


def losses(name, source, saved):
    out = []
    with zipfile.ZipFile(source) as zs, zipfile.ZipFile(saved) as zt:
        before = xml_parts(zs)
        after = xml_parts(zt)
        for part in sorted(before):
            prefixes = {XML_URI: 'xml'}
            try:
                b_el, b_val = census(before[part], prefixes)
            except etree.XMLSyntaxError:
                continue  # not XML after all
            if part not in after:
                out.append(('%s %s: (part)' % (name, part), '', ''))
                continue
            try:
                a_el, a_val = census(after[part], prefixes)
            except etree.XMLSyntaxError as e:
                out.append(('%s %s: (part)' % (name, part), 'unreadable', str(e)))
                continue
            for table_b, table_a in ((b_el, a_el), (b_val, a_val)):
                for key, count in table_b.items():
                    if table_a.get(key, 0) < count:
                        out.append(('%s %s: %s' % (name, part, key), count, table_a.get(key, 0)))
    return out


def read_allowed(path):
    allowed = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            pattern, sep, reason = line.rpartition(' | ')
            if not sep or not reason.strip() or not pattern.strip():
                print('BADLINE ' + line)
                continue
            allowed.append([pattern.strip(), 0])
    return allowed


def compare(allowed_path, pairs_path):
    allowed = read_allowed(allowed_path)
    with open(pairs_path, encoding='utf-8') as f:
        pairs = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    for name, source, saved in pairs:
        try:
            found = losses(name, source, saved)
        except (zipfile.BadZipFile, OSError) as e:
            print('LOSS %s: (package) %s' % (name, e))
            continue
        for key, b, a in found:
            hit = None
            for entry in allowed:
                if fnmatch.fnmatchcase(key, entry[0]):
                    hit = entry
                    break
            if hit is not None:
                hit[1] += 1
            else:
                print('LOSS %s (%s -> %s)' % (key, b, a))
    for pattern, count in allowed:
        if count == 0:
            print('UNUSED ' + pattern)
    for pattern, count in sorted(allowed, key=lambda e: -e[1]):
        if count:
            print('USED %d %s' % (count, pattern))


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'compare':
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit('usage: ooxml_structure.py compare ALLOWED PAIRS')
