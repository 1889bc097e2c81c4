// The camera file's locks, start-up flags and tokenizer.
#include "storage/CameraFileIO.h"

#include <cstring>

#include "storage/CameraFileLocks.h"
#include "vxworks/ioLib.h"

namespace lmsx {

// Created when the module is loaded, the read lock first.
SEM_ID CameraFileIO::m_sync_fileio_rw = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID CameraFileIO::m_sync_fileio_wf = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
std::atomic<int32_t> CameraFileIO::m_system_init_complete_flag1{0};
std::atomic<int32_t> CameraFileIO::m_system_init_complete_flag2{0};

namespace {

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isQuote(char c) { return c == '"' || c == '\''; }

bool endsLine(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

bool CameraFileIO::IsWhitespaceOrComment(const char* line)
{
    if (line == nullptr) {
        return true;
    }
    for (const char* p = line;; ++p) {
        if (*p == '\0' || *p == '\n') {
            return true;
        }
        if (p[0] == '/' && p[1] == '/') {
            return true;
        }
        if (isAsciiLetterOrDigit(*p)) {
            return false;
        }
    }
}

void CameraFileIO::GetString(const char*& cursor, char* out)
{
    const char* p = cursor;
    size_t length = 0;
    auto append = [&](char c) {
        if (length < LINE_SIZE - 1) {
            out[length++] = c;
        }
    };

    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (isQuote(*p)) {
        // Either kind of quote closes the token unless it is doubled.
        ++p;
        while (!endsLine(*p)) {
            if (isQuote(*p)) {
                if (p[1] != *p) {
                    ++p;
                    break;
                }
                append(*p);
                p += 2;
                continue;
            }
            append(*p++);
        }
    } else {
        while (*p != ' ' && *p != '\t' && !endsLine(*p)) {
            append(*p++);
        }
    }
    out[length] = '\0';
    cursor = p;
}

int CameraFileIO::GetParam(const char* path, const char* section, const char* key, char* out)
{
    if (path == nullptr || section == nullptr || key == nullptr || out == nullptr) {
        return 0;
    }
    CameraFileReadLock lock;
    FILE* stream = ioFopen(path, "r");
    if (stream == nullptr) {
        return 0;
    }
    char line[LINE_SIZE];
    char token[LINE_SIZE];
    bool inSection = false;
    int found = 0;
    while (std::fgets(line, sizeof(line), stream) != nullptr) {
        if (IsWhitespaceOrComment(line)) {
            continue;
        }
        const char* cursor = line;
        GetString(cursor, token);
        if (std::strcmp(token, "ENDOFFILE") == 0) {
            break;
        }
        if (std::strcmp(token, "SECTION") == 0) {
            GetString(cursor, token);
            inSection = std::strcmp(token, section) == 0;
            continue;
        }
        if (inSection && std::strcmp(token, key) == 0) {
            GetString(cursor, out);
            found = 1;
            break;
        }
    }
    std::fclose(stream);
    return found;
}

}  // namespace lmsx
