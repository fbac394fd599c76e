#!/usr/bin/python3
"""Copies a word-processing package with its body's content held in a
body-level mc:AlternateContent whose Choice and Fallback both hold it.

    wrap_body.py IN.docx OUT.docx

The other members are copied as they stand. Exits 1 (writing nothing) when
the package or its main part cannot be read or holds no body element."""
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"


def main_part(z):
    """The main part's name, from the package relationships."""
    rels = z.read("_rels/.rels").decode("utf-8", "replace")
    for m in re.finditer(r"<Relationship\b[^>]*>", rels):
        tag = m.group(0)
        if "/officeDocument\"" in tag or "/officeDocument'" in tag:
            target = re.search(r"Target=[\"']([^\"']+)[\"']", tag)
            if target:
                return target.group(1).lstrip("/")
    return "word/document.xml"


def wrap(xml):
    start = re.search(r"<((?:[A-Za-z_][\w.-]*:)?)body(\s[^>]*)?>", xml)
    if start is None or xml[start.end() - 2] == "/":
        return None
    prefix = start.group(1)
    end = xml.rfind("</" + prefix + "body>")
    if end < start.end():
        return None
    inner = xml[start.end():end]
    requires = prefix[:-1] if prefix else "mc"
    block = ("<mc:AlternateContent><mc:Choice Requires=\"%s\">%s</mc:Choice><mc:Fallback>%s</mc:Fallback>"
             "</mc:AlternateContent>" % (requires, inner, inner))
    out = xml[:start.end()] + block + xml[end:]
    if "xmlns:mc=" not in out[:start.start()]:
        # Declared on the document element, beside its other namespaces.
        root = re.search(r"<(?![?!])[^>]*?(/?)>", out)
        at = root.end() - 1 - len(root.group(1))
        out = out[:at] + " xmlns:mc=\"" + MC + "\"" + out[at:]
    return out


def run(source, target):
    try:
        z = zipfile.ZipFile(source)
        name = main_part(z)
        data = z.read(name)
    except Exception:
        return 1
    for encoding in ("utf-8", "utf-16"):
        try:
            xml = data.decode(encoding)
            break
        except UnicodeDecodeError:
            xml = None
    wrapped = wrap(xml) if xml is not None else None
    if wrapped is None:
        return 1
    try:
        ElementTree.fromstring(wrapped.encode(encoding))  # still well-formed
    except ElementTree.ParseError:
        return 1
    with zipfile.ZipFile(target, "w") as out:
        for info in z.infolist():
            content = wrapped.encode(encoding) if info.filename == name else z.read(info.filename)
            out.writestr(info, content, compress_type=info.compress_type)
    return 0


if __name__ == "__main__":
    sys.exit(run(sys.argv[1], sys.argv[2]))
