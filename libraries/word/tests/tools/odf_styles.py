#!/usr/bin/python3
# Writes the named styles of a flat ODF document (.fodt), one property a
# line: family, name, then the element and attribute and its value. The
# Far East and complex-script properties are left out.
import sys, xml.etree.ElementTree as ET
OFFICE = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
STYLE = '{urn:oasis:names:tc:opendocument:xmlns:style:1.0}'
def local(name): return name.split('}')[1]
styles = ET.parse(sys.argv[1]).getroot().find(OFFICE + 'styles')
for s in styles.findall(STYLE + 'style'):
    head = '%s %s' % (s.get(STYLE + 'family'), s.get(STYLE + 'name'))
    for element in s.iter():
        for k, v in sorted(element.attrib.items()):
            if not k.endswith('-asian') and not k.endswith('-complex'):
                print(head, local(element.tag) + ':' + local(k), v)
