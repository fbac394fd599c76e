// Switches of the host file calls for test programs; never set by the viewer.
#pragma once

// Nonzero: the host behaves as on a kernel without openat2 (the call fails
// with ENOSYS), so that its fallback inside the file folder can be tried.
void AlienFile_pretendNoOpenat2(int on);
