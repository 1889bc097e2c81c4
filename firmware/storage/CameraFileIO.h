#pragma once
// Base of the camera-file owner: the two locks, the two start-up flags that
// enable saving, and the tokenizer of the camera-file text.
//
// Lock order is always the write lock (m_sync_fileio_wf) before the read lock
// (m_sync_fileio_rw). Both are recursive mutexes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class CameraFileIO {
public:
    // Bytes of a line buffer and of a token buffer: a line is seen 255
    // characters at a time, a longer one as several lines.
    static constexpr size_t LINE_SIZE = 256;

    virtual ~CameraFileIO() = default;
    virtual int Load() { return 0; }
    virtual int Save() { return 0; }

    // Stand-alone lookup of the first token after `key` in `section` of a
    // camera file, into out (LINE_SIZE bytes); under the read lock. 1 when
    // found; 0 when the file cannot be opened or ENDOFFILE or the end of the
    // file comes first.
    static int GetParam(const char* path, const char* section, const char* key, char* out);
    // True for a line to skip: nothing before a line end or terminator but
    // characters other than letters and digits, or "//" before the first
    // letter or digit.
    static bool IsWhitespaceOrComment(const char* line);
    // The next token of a line into out (LINE_SIZE bytes), advancing the
    // cursor. Blanks and tabs are passed over. A token that begins with a
    // double quote or an apostrophe runs to the first quote of the same kind
    // that is not doubled (a doubled one yields one); without a closing quote
    // it runs to the line end. Any other token ends at a blank, tab, line end
    // or terminator.
    static void GetString(const char*& cursor, char* out);

    static SEM_ID m_sync_fileio_rw;  // guards the in-memory settings
    static SEM_ID m_sync_fileio_wf;  // serialises writers and file writes
    // A save without force writes only when both are nonzero. The comm-port
    // handler sets flag 1, the camera initialisation (or a calibration of the
    // idle task) flag 2; nothing clears them.
    static std::atomic<int32_t> m_system_init_complete_flag1;
    static std::atomic<int32_t> m_system_init_complete_flag2;
};

}  // namespace lmsx
