#pragma once
// The escaped text form of the remote command channel: how its delimiters
// are stored and its traffic is shown. A byte from 32 to 126 other than the
// backslash and the double quote stands for itself; every other byte is
// written "\xHH" (upper-case hexadecimal). Reading a delimiter also accepts
// \r, \n, \t, \\, \" and lower-case hexadecimal digits.
namespace lmsx {

// Writes count source bytes in escaped form into dest (size bytes),
// zero-terminated, stopping before an escape that would not fit with its
// terminator. Writes nothing when count or size is 0 (or size is negative);
// a negative count writes an empty text.
void rccOutAddEscChar(const char* source, int count, char* dest, int size);

// Length of the escaped form of count bytes plus one for the terminator:
// 0 for a count of 0, 1 for a negative count.
int rccStrLenWithEscChar(const char* source, int count);

// Turns at most length characters of an escaped delimiter (ending early at
// a zero character) into at most size raw bytes, followed by a zero byte:
// dest holds size + 1 bytes. Returns the number of raw bytes, which may
// include zero bytes. A length or size of 0 writes nothing; a negative one
// writes an empty text. Both give 0.
int rccDelimRemoveEscChar(const char* text, int length, char* dest, int size);

}  // namespace lmsx
