#pragma once
// Taking a browser's multipart/form-data upload apart before the form
// handlers run: the text fields become form variables and the first file
// part becomes the request's body.
#include <cstdint>

#include "webserver/webs.h"

// Parses the request's body with its boundary text ("--" and the boundary);
// its lines may end in CR LF or, as scripts often send them, a bare LF.
// Each text field and the first file's name ("filename") is appended to the
// query text, percent-encoded so that the query decoding gives back exactly
// the bytes sent ("&", "+" and "%" included); a field's "name=value" is cut
// to 1023 characters. Returns the first file part's bytes (a new pool
// buffer, *length its count), or null when the body holds none. Without a
// boundary the body is plain form text and is appended as it is.
char* extractUploadedFileContent(webs_t wp, int32_t* length);
