#pragma once
// The kernel's gzip decompression, as the module loader finds it at boot: one
// gzip-compressed file (or a plain file, copied unchanged) into a new file.
// Both are sensor file names (vxworks/ioLib.h). Console lines say what failed.

// 0 when destination holds the whole decompressed source. -1 when the source
// cannot be opened, the destination cannot be written, or the data is corrupt
// or truncated; a destination that was begun then keeps the bytes
// decompressed before the failure, so a caller that reads it must check the
// result (or remove the file) before taking it for a whole one.
extern "C" int gunzip(const char* source, const char* destination);
