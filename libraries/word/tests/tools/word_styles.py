#!/usr/bin/python3
# Writes the style sheet (STSH) of a Word 97-2003 or Word 6/95 file, one
# style a line: its index, sti, kind (sgc), name and the number of modifiers
# in each of its property lists (UPX), a paragraph list's style index not
# counted (a Word 6/95 font counted as the two Word 97 ones it stands for);
# -1 for a list holding a modifier whose size is not known. With
# --header, each style's header instead: its index, the next style's index,
# its flags word (grfstd, 0000 where the format has none) and the later
# fields of an 18-byte header ("-" for a shorter one).
import olefile,struct,sys
header=sys.argv[1]=='--header'
o=olefile.OleFileIO(sys.argv[-1]); w=o.openstream('WordDocument').read()
word6=struct.unpack_from('<H',w,2)[0]<0xC1
if word6:
  t=w; fc,lcb=struct.unpack_from('<II',w,0x60)
  lid=struct.unpack_from('<H',w,6)[0]&0x3FF
  cp={0x19:'cp1251',0x22:'cp1251',0x23:'cp1251',0x02:'cp1251',0x05:'cp1250',0x15:'cp1250',0x0E:'cp1250',
      0x1B:'cp1250',0x24:'cp1250',0x1A:'cp1250',0x08:'cp1253',0x1F:'cp1254',0x0D:'cp1255',0x01:'cp1256',
      0x25:'cp1257',0x26:'cp1257',0x27:'cp1257'}.get(lid,'cp1252')
else:
  t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()
  fc,lcb=struct.unpack_from('<II',w,0xA2)
s=t[fc:fc+lcb]; cb=struct.unpack_from('<H',s,0)[0]; cstd,base=struct.unpack_from('<HH',s,2); p=2+cb
# Word 6/95 operand sizes by one-byte opcode: 'v' a length byte and that
# many bytes, 't' the tab change of opcode 23.
w6={2:2,3:'v',4:1,5:1,6:1,7:1,8:1,9:1,10:1,11:1,12:'v',13:1,14:1,15:'v',16:2,17:2,18:2,19:2,20:4,21:2,
    22:2,23:'t',24:1,25:1,26:2,27:2,28:2,29:1,37:1,44:1,45:2,46:2,47:2,48:2,49:2,50:1,51:1,65:1,66:1,67:1,
    68:'v',69:2,70:4,71:1,72:2,73:3,74:'v',75:1,80:2,81:'v',83:0,93:2,94:1,95:3,96:2,97:2,98:1,99:2,100:1,
    101:2,102:1,103:'v',104:1,105:'v',106:'v',107:2,108:'v',109:2,110:2,117:1,118:1}
for op in list(range(30,37))+list(range(38,44)): w6[op]=2
for op in range(85,93): w6[op]=1
def count(b):
  n=0;i=0
  while i<len(b):
    if word6:
      op=b[i];i+=1;k=w6.get(op)
      if k is None: return '-1'
      if k=='v': i+=b[i]+1 if i<len(b) else 1
      elif k=='t':
        if i<len(b) and b[i]==255: i+=1+4*b[i+1]+1+3*b[i+2+4*b[i+1]]+1
        else: i+=b[i]+1 if i<len(b) else 1
      else: i+=k
      if op==93: n+=1 # a font is two in Word 97 (ASCII and other text)
    else:
      if i+2>len(b): break
      op=struct.unpack_from('<H',b,i)[0];i+=2;k=op>>13
      if k in(0,1):i+=1
      elif k in(2,4,5):i+=2
      elif k==3:i+=4
      elif k==7:i+=3
      elif op==0xD608:i+=struct.unpack_from('<H',b,i)[0]+1
      else:i+=b[i]+1
    n+=1
  return str(n)
for istd in range(cstd):
  n=struct.unpack_from('<H',s,p)[0]; d=s[p+2:p+2+n]; p+=2+n
  if n==0: continue
  w0,w1,w2=struct.unpack_from('<HHH',d,0); sgc=w1&15; cupx=w2&15
  if header:
    grfstd=0 if word6 else struct.unpack_from('<H',d,8)[0]
    print(istd, w2>>4, '%04X'%grfstd, d[10:18].hex() if base>=18 else '-')
    continue
  q=base
  if word6: ln=d[q]; name=d[q+1:q+1+ln].decode(cp); q+=1+ln+1
  else: ln=struct.unpack_from('<H',d,q)[0]; name=d[q+2:q+2+2*ln].decode('utf-16-le'); q+=2+2*ln+2
  counts=[]
  for u in range(cupx):
    if q&1: q+=1
    c=struct.unpack_from('<H',d,q)[0]; b=d[q+2:q+2+c]; q+=2+c
    if (sgc,u) in ((1,0),(4,0),(3,1)): b=b[2:]
    counts.append(count(b))
  print(istd, w0&0xFFF, sgc, name.encode('unicode_escape').decode('ascii').replace(' ', '_'), ' '.join(counts))
