#!/usr/bin/python3
"""Writes seeds for fuzz_ui_resources: resource files that use every record,
section and parameter the resource reader knows, and the gallery's resource
file and string tables, and the viewer's dialog resources.
Usage: ui_resources_fuzz_seeds.py OUT_DIR"""
import os, sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
seeds = [
    # Every section on one control, frame parameters on its BEGIN line.
    "BEGIN;id=1;position=-10,20;size=100,-50;extent=5,5;alpha=200;style=plain;screen=320,480;"
    "adjust=15;origin=3,4:label\n"
    "background;alpha=128;tint=64;style=2;orientation=1;shared=1;autosize=1;tile=8,9;patchlr=1,2;"
    "patchtb=3,4:pics/a.png,0x00FF00\n"
    "border;thickness=2;alpha=99:0xFF0000\n"
    "constraint;mode=0;value=10:1\nconstraint;mode=1;value=50:2\nconstraint;mode=7:3\n"
    "constraint:4\nconstraint:5\n"
    "container;focus=1:1\ndisplay;enabled=0:1\nfont;name=Serif;style=256;weight=5:-12\n"
    "interact;accelerator=0;style=2;drag=0:3\nproperty;type=9:77\nproperty;type=200:1\n"
    "textparams;alpha=200;alignment=6;truncation=2:0x123456\n"
    "transform;origin=4,5;rotation=-90:150\nlabel;autosize=1;string=1:\nEND:label\n",
    # Each kind's record.
    "BEGIN;id=1:checkbox\ncheckbox;state=1;alignment=2:Tick\nEND:checkbox\n"
    "BEGIN;id=2:radiobutton\nradiobutton;state=0;alignment=3;string=1:\nEND:radiobutton\n"
    "BEGIN;id=3:textfield\ntextfield;line=2;cursor=4;multiline=1;wrapping=1;editmode=3;"
    "margins=1,2,3,4;password=1;string=2:Hello\nEND:textfield\n"
    "BEGIN;id=4:button\nbutton;string=1:\nEND:button\n",
    "BEGIN:resource\nscreen:320,480\nunits:mm\nfont;name=Sans;style=512;weight=7:-20\ntextparams:0x1\n"
    "BEGIN;id=1:window\n"
    "BEGIN;id=2:grid\ngrid;cellsize=-40,-40;order=3,4;highlight=2;inertia=100,8;margins=1,2,3,4;"
    "cellseparation=5,6:7\nBEGIN;id=3:image\nimage;subsample=1,2,3;thumbnail=1:2\nEND:image\nEND:grid\n"
    "BEGIN;id=4:mathpath\nmathpath;range=-2,2;depth=32768,16384:6\n"
    "BEGIN;id=5:button\nbutton:B\nEND:button\nEND:mathpath\n"
    "BEGIN;id=6:slider\nslider;range=10,20;step=2;snap=1;"
    + ";".join("point=%d,%d" % (i, i) for i in range(34)) + ":15\nEND:slider\n"
    "BEGIN;id=7:panel\nEND:panel\nBEGIN;id=8;units=mm:label\nlabel:x\nEND:label\n"
    "END:window\nBEGIN:animation\nEND:animation\nBEGIN:effect\nEND:effect\nEND:resource\n",
]
data = os.path.join(ROOT, "tests", "data", "gallery")
for name in ("dialogs.rsc", "en-gb/string-table.src", "fr-fr/string-table.src", "de-de/string-table.src"):
    path = os.path.join(data, name)
    if os.path.isfile(path):
        seeds.append(open(path, encoding="utf-8").read())
# The viewer's own dialog resources.
for path in (os.path.join(ROOT, "app", "fileviewer", "resources", "model", "fileviewer-dialog.rsc"),):
    if os.path.isfile(path):
        seeds.append(open(path, encoding="utf-8").read())
for i, s in enumerate(seeds):
    with open(os.path.join(out, "seed%02d" % i), "wb") as f:
        f.write(s.encode("utf-8"))
print(len(seeds), "seeds")
