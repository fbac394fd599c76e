#!/usr/bin/python3
"""Builds the DrawingML preset shape resource.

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

Standard library only.
"""
import argparse
import gzip
import hashlib
import re
import sys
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--extract', metavar='JAR')
    ap.add_argument('--out', default='libraries/powerpoint/escher/preset_shapes.xml.gz')
    a = ap.parse_args()
    if a.extract:
        raw, squeezed = extract(a.extract, a.out)
        print('%d bytes read, %d bytes squeezed' % (raw, squeezed))
        return 0
    ap.print_help()
    return 1


if __name__ == '__main__':
    sys.exit(main())
