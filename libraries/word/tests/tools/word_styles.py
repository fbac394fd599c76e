#!/usr/bin/python3
# Writes the style sheet (STSH) of a Word 97-2003 file, one style a line:
# its index, sti, kind (sgc), name and the number of modifiers in each of its
# property lists (UPX), a paragraph list's style index not counted. Nothing
# for an earlier file.
import olefile,struct,sys
o=olefile.OleFileIO(sys.argv[1]); w=o.openstream('WordDocument').read()
if struct.unpack_from('<H',w,2)[0]<0xC1: sys.exit()
t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()
fc,lcb=struct.unpack_from('<II',w,0xA2)
s=t[fc:fc+lcb]; cb=struct.unpack_from('<H',s,0)[0]; cstd,base=struct.unpack_from('<HH',s,2); p=2+cb
def count(b):
  n=0;i=0
  while i+2<=len(b):
    op=struct.unpack_from('<H',b,i)[0];i+=2;k=op>>13
    if k in(0,1):i+=1
    elif k in(2,4,5):i+=2
    elif k==3:i+=4
    elif k==7:i+=3
    elif op==0xD608:i+=struct.unpack_from('<H',b,i)[0]+1
    else:i+=b[i]+1
    n+=1
  return n
for istd in range(cstd):
  n=struct.unpack_from('<H',s,p)[0]; d=s[p+2:p+2+n]; p+=2+n
  if n==0: continue
  w0,w1,w2=struct.unpack_from('<HHH',d,0); sgc=w1&15; cupx=w2&15
  q=base; ln=struct.unpack_from('<H',d,q)[0]; name=d[q+2:q+2+2*ln].decode('utf-16-le'); q+=2+2*ln+2
  counts=[]
  for u in range(cupx):
    if q&1: q+=1
    c=struct.unpack_from('<H',d,q)[0]; b=d[q+2:q+2+c]; q+=2+c
    if (sgc,u) in ((1,0),(4,0),(3,1)): b=b[2:]
    counts.append(count(b))
  print(istd, w0&0xFFF, sgc, name.encode('unicode_escape').decode('ascii').replace(' ', '_'), ' '.join(map(str, counts)))
