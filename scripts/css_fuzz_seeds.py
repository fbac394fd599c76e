#!/usr/bin/python3
"""Writes seeds for fuzz_css_parse: hand-written declaration lists and the
style attributes and style elements of the corpus's Atom feeds.
Usage: css_fuzz_seeds.py CORPUS_DIR OUT_DIR"""
import html, os, re, sys

corpus, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
seeds = [
    "margin: 1px 2em 3% 4in; padding: 0 solid",
    "font: italic small-caps bold 12pt/14pt \"Times New Roman\", serif !important",
    "border: 1px solid red; border-color: #abc rgb(1,2,3) rgb(10%,20%,-3) 00ff00",
    "background: url(\"a b.png\") no-repeat left top; background-position: center 10px",
    "clip: rect(1px, 2px, 3px, 4px); z-index: 2.7; opacity: .5; width = 100",
    "color: red !important x; a\\62 c: 1; content: 'it\\'s'; -wap-marquee-loop: infinite",
    "text-decoration: underline overline; list-style: square inside url(x)",
]
for path in sorted(os.listdir(os.path.join(corpus, "atom"))) if os.path.isdir(os.path.join(corpus, "atom")) else []:
    try:
        text = open(os.path.join(corpus, "atom", path), encoding="utf-8", errors="replace").read()
    except OSError:
        continue
    for _ in range(2):  # feed content is often escaped once
        for m in re.finditer(r'style\s*=\s*"([^"]{1,2000})"', text):
            seeds.append(m.group(1))
        for m in re.finditer(r"<style[^>]*>(.{1,4000}?)</style>", text, re.S):
            seeds.append(m.group(1))
        text = html.unescape(text)
seen = set()
for i, s in enumerate(seeds):
    if s in seen:
        continue
    seen.add(s)
    with open(os.path.join(out, "seed%04d" % i), "wb") as f:
        f.write(s.encode("latin-1", errors="replace"))
print(len(seen), "seeds")
