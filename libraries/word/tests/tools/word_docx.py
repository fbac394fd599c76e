# Writing of the small .docx fixtures the tools beside it make (for
# LibreOffice to convert to .doc): runs, the document part around a body,
# and the package with its content types and relationships.
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'

def run(text, props=''):
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % ('<w:rPr>%s</w:rPr>' % props if props else '', text)

def document(body, ns=W):
    """The document part: body, then an A4 section with margins of 1134 twips."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>' % ns + body +
            '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" '
            'w:left="1134" w:header="0" w:footer="0" w:gutter="0"/></w:sectPr></w:body></w:document>')

def write(path, document, parts=(), overrides=(), defaults=(), relationships=()):
    """Writes the package: the content types (the defaults as (extension, type), an override per
    name in overrides for word/NAME.xml), the package's relationship to the document, the
    document's relationships as (id, type, target, extra attributes), the document, then the
    other parts as (name, data)."""
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>' +
             ''.join('<Default Extension="%s" ContentType="%s"/>' % d for d in defaults) +
             '<Override PartName="/word/document.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
             ''.join('<Override PartName="/word/%s.xml" '
                     'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.%s+xml"/>' % (o, o)
                     for o in overrides) + '</Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % R)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', types)
        z.writestr('_rels/.rels', rels)
        if relationships:
            z.writestr('word/_rels/document.xml.rels',
                       '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                       '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                       ''.join('<Relationship Id="%s" Type="%s/%s" Target="%s"%s/>' % (i, R, kind, target, extra)
                               for i, kind, target, extra in relationships) + '</Relationships>')
        z.writestr('word/document.xml', document)
        for name, data in parts:
            z.writestr(name, data)
