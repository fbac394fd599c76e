#!/usr/bin/python3
# Writes the document-wide settings of a Word 97-2003 file. First its
# document properties (DOP): the length, then the bytes in hex, 32 to a
# line, with '..' for each byte a save sets (the header-story flags, the
# revision date, the statistics and the list cache hints). Then each table
# of settings that names no character position (command customisations,
# window state, associated strings, revision authors, document variables,
# save history) the file holds: its name and bytes in hex. Nothing for an
# earlier file.
import olefile,struct,sys
o=olefile.OleFileIO(sys.argv[1]); w=o.openstream('WordDocument').read()
nfib=struct.unpack_from('<H',w,2)[0]
if nfib<0xC1: sys.exit()
t=o.openstream('1Table' if struct.unpack_from('<H',w,10)[0]&0x200 else '0Table').read()
fc,lcb=struct.unpack_from('<II',w,402)
d=t[fc:fc+max(lcb,500)]
owned=set([1])|set(range(24,28))|set(range(38,52))|set(range(56,78))|set(range(426,434))|set(range(472,488))
print(len(d))
for i in range(0,len(d),32):
  print(''.join('..' if j in owned else '%02x'%d[j] for j in range(i,min(i+32,len(d)))))
pairs=struct.unpack_from('<H',w,152)[0]
for n,name in ((24,'Cmds'),(30,'Wss'),(32,'SttbfAssoc'),(51,'SttbfRMark'),(60,'StwUser'),(71,'SttbSavedBy')):
  if n<pairs:
    fc,lcb=struct.unpack_from('<II',w,154+8*n)
    if lcb: print(name, t[fc:fc+lcb].hex())
