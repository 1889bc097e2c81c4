#pragma once
// Follows an inspection script line by line as Tcl reads it, as far as the
// script model's blocks need: which braces count, which lines are comments,
// and which lines go on with a word or command that an earlier line began.
//
// Braces count as the model has always counted them (every brace of a line,
// inside braced and quoted words too), except where that would put a block
// end where Tcl sees none:
// - a character after a backslash is not a brace (\{ \} stay in their word);
// - a comment's braces do not count. A comment line is one whose first
//   character after blanks and tabs is '#', where a command may start (not
//   inside a quoted word, not after a line ending in a backslash). At depth
//   0 a comment also starts after ';' and goes on over lines that end in a
//   backslash, as Tcl reads it;
// - a word quoted with '"' at depth 0 holds no braces that count.
// Plain C++: the updater compiles it too.
#include <cstddef>
#include <string>

namespace lmsx {

class TclLineScanner {
public:
    struct Line {
        int balance = 0;       // opening minus closing braces that count
        bool comment = false;  // a comment line (none of its braces count)
        // Goes on with a quoted word or a line ending in a backslash: its
        // leading blanks belong to the text, and it starts no command.
        bool continues = false;
        // Where the running depth first comes back to 0 from above, if it does.
        size_t closing = std::string::npos;
    };

    // depth: the brace depth at which the first line starts; a line at
    // depth 0 starts where a command may start.
    explicit TclLineScanner(int depth = 0) : m_depth(depth) {}

    // Scans the next line (with its line end, when it has one).
    Line scan(const std::string& line);
    // Whether the line that starts the text (up to its first line end) is a
    // comment line, before it is scanned.
    bool commentAhead(const char* text, size_t length) const;
    // Whether the next line goes on with the lines before.
    bool continuing() const { return m_inQuote || m_continued; }
    int depth() const { return m_depth; }

private:
    // The rest of the line is a comment: notes whether it goes on in the next line.
    void comment(const std::string& line);

    int m_depth;
    bool m_inQuote = false;
    int m_quoteDepth = 0;      // the depth at which the quoted word began
    bool m_continued = false;  // the last line ended in a backslash
    bool m_inComment = false;  // a depth-0 comment goes on in the next line
};

}  // namespace lmsx
