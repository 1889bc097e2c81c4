// Tcl's reading of script lines, as far as the script model needs it (see TclLineScanner.h).
#include "script/TclLineScanner.h"


namespace lmsx {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An odd number of backslashes right before the line end (or the end of a
// last line without one) joins the next line to this one.
bool endsInBackslash(const std::string& line)
{
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n') {
        --end;
    }
    size_t backslashes = 0;
    while (backslashes < end && line[end - 1 - backslashes] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

}  // namespace

bool TclLineScanner::commentAhead(const char* text, size_t length) const
{
    if (m_inComment) {
        return true;
    }
    if (continuing()) {
        return false;
    }
    size_t at = 0;
    while (at < length && isBlank(text[at])) {
        ++at;
    }
    return at < length && text[at] == '#';
}

void TclLineScanner::comment(const std::string& line)
{
    m_continued = endsInBackslash(line);
    m_inComment = m_continued && m_depth == 0;
}

TclLineScanner::Line TclLineScanner::scan(const std::string& line)
{
    Line info;
    info.continues = continuing();
    if (commentAhead(line.data(), line.size())) {
        info.comment = true;
        comment(line);
        return info;
    }
    m_continued = false;
    bool wordStart = !m_inQuote;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size() || line[i + 1] == '\n') {
                m_continued = true;
            }
            ++i;
            wordStart = false;
            continue;
        }
        if (m_inQuote && c == '"') {
            m_inQuote = false;
        } else if (!m_inQuote && wordStart && c == '"') {
            m_inQuote = true;
            m_quoteDepth = m_depth;
        } else if ((c == '{' || c == '}') && !(m_inQuote && m_quoteDepth == 0)) {
            const int step = c == '{' ? 1 : -1;
            m_depth += step;
            info.balance += step;
            if (m_depth == 0 && step < 0 && info.closing == std::string::npos) {
                info.closing = i;
            }
            // A quoted element of a braced value ends with the braces around it.
            if (m_inQuote && m_depth < m_quoteDepth) {
                m_inQuote = false;
            }
        } else if (c == ';' && m_depth == 0 && !m_inQuote) {
            size_t next = i + 1;
            while (next < line.size() && isBlank(line[next])) {
                ++next;
            }
            if (next < line.size() && line[next] == '#') {
                comment(line);
                return info;
            }
        }
        wordStart = isBlank(c) || c == '\n' || c == '\r' || c == ';';
    }
    return info;
}

}  // namespace lmsx
