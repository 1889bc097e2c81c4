#pragma once
// Free text (decoded barcode data, OCR and string-tool texts) as the remote
// command channel takes it: double-quoted, every byte outside 32..126, every
// backslash and every double quote written "\xHH". A delimiter or line end
// inside the text can then not be taken for the channel's own.
namespace lmsx {

class CommToolBuffer;

// Appends the quoted form of count bytes (0 or less: the two quotes alone);
// answers what the append answers.
bool addRccQuotedText(CommToolBuffer* buffer, const char* bytes, int count);

}  // namespace lmsx
