#!/usr/bin/python3
"""Writes fuzz/formula_eval.dict: every function the formula engine names,
as formula text ("VLOOKUP(") for the text modes and as the stored-file
function tokens (fixed and variable argument counts, every token class)
for the token mode. Reads the name and number tables of
libraries/formula/ssheet_bytecode.cpp, so it is re-run when they change.
Standard library only."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def table(source, name):
    m = re.search(name + r"\[[^\]]*\]\s*=\s*\{(.*?)\};", source, re.S)
    if m is None:
        sys.exit("table %s not found" % name)
    return m.group(1)


def main():
    with open(os.path.join(ROOT, "libraries/formula/ssheet_bytecode.cpp"), encoding="utf-8") as f:
        source = f.read()
    names = re.findall(r'"([A-Z0-9.]+)"', table(source, "SSheet_functionNamesDefaults"))
    numbers = [int(n) for n in re.findall(r"-?\d+", table(source, "EvaluationFuncs"))]
    if len(names) != len(numbers):
        sys.exit("%d names but %d numbers" % (len(names), len(numbers)))
    out = ["# Formula fuzzing dictionary, written by scripts/formula_fuzz_dict.py.",
           "# Use: formula_eval -dict=fuzz/formula_eval.dict <corpus folder>"]
    for name, number in zip(names, numbers):
        lo, hi = number & 0xFF, number >> 8
        out.append('%s="%s("' % (name.replace(".", "_"), name))
        key = name.replace(".", "_")
        # Both token forms whatever the table says: the reader meets either.
        for cls in (0x00, 0x20, 0x40):  # reference, value and array classes
            out.append('%s_f%02x="\\x%02x\\x%02x\\x%02x"' % (key, cls, 0x21 + cls, lo, hi))
            for args in range(0, 5):
                out.append('%s_v%d_%02x="\\x%02x\\x%02x\\x%02x\\x%02x"' % (key, args, cls, 0x22 + cls, args, lo, hi))
    for text in ("TRUE", "FALSE", "#N/A", "#REF!", "#VALUE!", "#DIV/0!", "#NUM!", "#NAME?", "A1:B2", "$A$1",
                 "A:A", "1:1", "Sheet1!A1", "{1,2;3,4}", "\"\"", "1e308", "-1e-308", "2958465", "60"):
        out.append('"%s"' % text.replace("\\", "\\\\").replace('"', '\\"'))
    with open(os.path.join(ROOT, "fuzz/formula_eval.dict"), "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
