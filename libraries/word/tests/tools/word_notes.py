#!/usr/bin/python3
# Writes how many footnotes, comments and endnotes a Word 97-2003 file
# holds, as "footnotes N comments N endnotes N", then "ok" when the notes
# are whole, else what is dangling: a story length without its reference
# and text tables (or tables without a story), a reference mark in the main
# text without its note (footnote and endnote marks 0x02, comment marks
# 0x05), a field table or comment bookmarks for a story that is absent.
# Nothing for an earlier file.
import olefile,struct,sys
o=olefile.OleFileIO(sys.argv[1]); w=o.openstream('WordDocument').read()
if struct.unpack_from('<H',w,2)[0]<0xC1: sys.exit()
t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()
pairs=struct.unpack_from('<H',w,152)[0]
def pair(n): return struct.unpack_from('<II',w,154+8*n) if n<pairs else (0,0)
ccpText,ccpFtn,ccpHdd,ccpMcr,ccpAtn,ccpEdn=struct.unpack_from('<6I',w,0x4C)
# The main text through the piece table.
fc,lcb=pair(33); clx=t[fc:fc+lcb]; i=0
while i<len(clx) and clx[i]==1: i+=3+struct.unpack_from('<H',clx,i+1)[0]
n=struct.unpack_from('<I',clx,i+1)[0]; plc=clx[i+5:i+5+n]; pieces=(n-4)//12
cps=struct.unpack_from('<%dI'%(pieces+1),plc,0); text=''
for k in range(pieces):
  lo,hi=cps[k],min(cps[k+1],ccpText)
  if lo>=hi: break
  f=struct.unpack_from('<I',plc,4*(pieces+1)+8*k+2)[0]
  if f&0x40000000: text+=w[(f&~0x40000000)//2:][:hi-lo].decode('latin-1')
  else: text+=w[f:f+2*(hi-lo)].decode('utf-16-le')
faults=[]
def notes(name,ccp,ref,txt,size,fld):
  r,x=pair(ref)[1],pair(txt)[1]
  if (ccp!=0)!=(r!=0) or (ccp!=0)!=(x!=0): faults.append('%s length %d, reference table %d, text table %d'%(name,ccp,r,x))
  if ccp==0 and pair(fld)[1]: faults.append('%s field table without the story'%name)
  return (r-4)//(4+size) if r>=4 else 0
ftn=notes('footnotes',ccpFtn,2,3,2,18)
atn=notes('comments',ccpAtn,4,5,30,19)
edn=notes('endnotes',ccpEdn,46,47,2,48)
if text.count('\x02')!=ftn+edn: faults.append('%d note marks for %d notes'%(text.count('\x02'),ftn+edn))
if text.count('\x05')!=atn: faults.append('%d comment marks for %d comments'%(text.count('\x05'),atn))
if ccpAtn==0 and (pair(42)[1] or pair(43)[1]): faults.append('comment bookmarks without comments')
print('footnotes %d comments %d endnotes %d'%(ftn,atn,edn))
print('\n'.join(faults) if faults else 'ok')
