#!/usr/bin/python3
"""Writes seeds for the fuzz targets whose first input byte holds settings:
fuzz_text_reader (the corpus's txt files, each with detection on and off)
and fuzz_wmf_player (the corpus's WMF and EMF files with the file's own
bounds). Text seeds keep their first 65,000 bytes.
Usage: flagged_fuzz_seeds.py CORPUS_DIR OUT_DIR text|wmf"""
import os, sys

corpus, out, kind = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(out, exist_ok=True)
folders = ["txt"] if kind == "text" else ["wmf", "emf"]
flags = [0x00, 0x10] if kind == "text" else [0x00]
for folder in folders:
    where = os.path.join(corpus, folder)
    for name in sorted(os.listdir(where)) if os.path.isdir(where) else []:
        with open(os.path.join(where, name), "rb") as f:
            data = f.read()
        if kind == "text":
            data = data[:65000]
        for flag in flags:
            with open(os.path.join(out, "%02x_%s" % (flag, name)), "wb") as f:
                f.write(bytes([flag]) + data)
