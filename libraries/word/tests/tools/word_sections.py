#!/usr/bin/python3
# Writes the break kind (sprmSBkc, 2 new page when the section's modifiers
# give none) of each section of a Word 97-2003 file on one line. Nothing for
# an earlier file. With --modifiers first: each section's modifiers on a
# line of their own, "code=operand" in hex, sorted, but for those a save
# sets from the document (break kind, title page, header-story flags,
# column count and widths).
import olefile,struct,sys
args=[a for a in sys.argv[1:] if a!='--modifiers']; modifiers='--modifiers' in sys.argv
o=olefile.OleFileIO(args[0]); w=o.openstream('WordDocument').read()
if struct.unpack_from('<H',w,2)[0]<0xC1: sys.exit()
t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()
fc,lcb=struct.unpack_from('<II',w,0xCA)
n=(lcb-4)//16
out=[]
for i in range(n):
  sed=t[fc+4*(n+1)+12*i:fc+4*(n+1)+12*i+12]
  fcSepx=struct.unpack_from('<i',sed,2)[0]
  bkc=2
  kept=[]
  if fcSepx!=-1:
    cb=struct.unpack_from('<H',w,fcSepx)[0]; g=w[fcSepx+2:fcSepx+2+cb]; j=0
    while j+2<=len(g):
      op=struct.unpack_from('<H',g,j)[0]; j+=2; k=op>>13
      if op==0x3009: bkc=g[j]
      if k in(0,1): s=1
      elif k in(2,4,5): s=2
      elif k==3: s=4
      elif k==7: s=3
      else: s=g[j]+1
      if op not in(0x3009,0x300A,0x3014,0x500B,0x3005,0xF203,0xF204): kept.append('%04x=%s'%(op,g[j:j+s].hex()))
      j+=s
  out.append(bkc)
  if modifiers: print(' '.join(sorted(kept)))
print(' '.join(map(str,out)))
