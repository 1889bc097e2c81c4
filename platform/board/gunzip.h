#pragma once
// The kernel's gzip decompression, as the module loader finds it at boot: one
// gzip-compressed file (or a plain file, copied unchanged) into a new file.
// Both are sensor file names (vxworks/ioLib.h). Console lines say what failed.

// 0 when destination holds the whole decompressed source. -1 when the source
// cannot be opened, the destination is the source itself (under any name:
// another spelling, another case, a link), the destination is named like a
// write's temporary (vxworks/atomicReplace.h) or cannot be written, or the
// data is corrupt or truncated (a gzip member that does not reach its end,
// or whose trailer's CRC-32 or length does not match; several members
// decompress one after the other). The bytes go to a temporary
// beside the destination (board/AtomicFile.h) that replaces it only once the
// whole stream has decompressed: after any failure the destination is as it
// was, or still missing. A replaced destination keeps its permissions.
extern "C" int gunzip(const char* source, const char* destination);
