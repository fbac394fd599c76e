// The generated .docx the .docx benchmarks share: a python-docx script that
// writes a document of headings, paragraphs, lists and a table per section,
// about 155 pages long, to the path it is given.
#pragma once

namespace {

const char *kGenerate =
    "import docx,sys\n"
    "d=docx.Document()\n"
    "words='lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor'.split()\n"
    "for s in range(31):\n"
    "  d.add_heading('Section %d' % s, 1)\n"
    "  for p in range(12):\n"
    "    para=d.add_paragraph(' '.join(words[(p+i)%len(words)] for i in range(90)))\n"
    "    para.runs[0].bold = p % 3 == 0\n"
    "    d.add_paragraph('Point %d' % p, style='List Bullet')\n"
    "  t=d.add_table(rows=6, cols=4)\n"
    "  for r in range(6):\n"
    "    for c in range(4): t.cell(r,c).text='%d.%d' % (r,c)\n"
    "  d.add_page_break()\n"
    "d.save(sys.argv[1])\n";

} // namespace
