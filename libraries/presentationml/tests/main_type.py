# Prints the content type of a package's main part (the target of the
# transitional officeDocument package relationship), or "-".
import sys
import zipfile
import xml.etree.ElementTree as ET

REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument'
try:
    z = zipfile.ZipFile(sys.argv[1])
    rels = ET.fromstring(z.read('_rels/.rels'))
    target = next(r.get('Target') for r in rels if r.get('Type') == REL)
    name = '/' + target.lstrip('/')
    types = ET.fromstring(z.read('[Content_Types].xml'))
    over = [t.get('ContentType') for t in types if t.tag.endswith('Override') and t.get('PartName').lower() == name.lower()]
    if over:
        print(over[0])
    else:
        ext = name.rsplit('.', 1)[-1].lower()
        print(next(t.get('ContentType') for t in types if t.tag.endswith('Default') and t.get('Extension').lower() == ext))
except Exception:
    print('-')
