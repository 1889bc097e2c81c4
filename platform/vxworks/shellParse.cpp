#include "vxworks/shellParse.h"

#include <cctype>

namespace {

class LineScanner {
public:
    explicit LineScanner(std::string_view line) : line_(line) {}

    void skipBlanks()
    {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool atEnd() const { return pos_ >= line_.size(); }
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }
    bool take(char c)
    {
        if (peek() != c || atEnd()) {
            return false;
        }
        ++pos_;
        return true;
    }

    bool name(std::string* out)
    {
        size_t start = pos_;
        if (atEnd() || !(std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) {
            return false;
        }
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) {
            ++pos_;
        }
        *out = std::string(line_.substr(start, pos_ - start));
        return true;
    }

    bool argument(ShellArg* arg, std::string* error)
    {
        if (peek() == '"') {
            arg->isString = true;
            return quoted(&arg->text, error);
        }
        if (peek() == '\'') {
            return character(&arg->value, error);
        }
        return number(&arg->value, error);
    }

private:
    bool escape(char* out)
    {
        if (atEnd()) {
            return false;
        }
        char c = line_[pos_++];
        switch (c) {
        case 'n': *out = '\n'; break;
        case 'r': *out = '\r'; break;
        case 't': *out = '\t'; break;
        case '0': *out = '\0'; break;
        default: *out = c; break;  // \\, \", \' and any other character as it is
        }
        return true;
    }

    bool quoted(std::string* out, std::string* error)
    {
        ++pos_;  // the opening quote
        while (!atEnd() && peek() != '"') {
            char c = line_[pos_++];
            if (c == '\\' && !escape(&c)) {
                break;
            }
            out->push_back(c);
        }
        if (!take('"')) {
            *error = "unterminated string";
            return false;
        }
        return true;
    }

    bool character(int32_t* value, std::string* error)
    {
        ++pos_;
        char c = atEnd() ? '\0' : line_[pos_++];
        if ((c == '\\' && !escape(&c)) || !take('\'')) {
            *error = "bad character constant";
            return false;
        }
        *value = static_cast<unsigned char>(c);
        return true;
    }

    bool number(int32_t* value, std::string* error)
    {
        bool negative = take('-');
        unsigned base = 10;
        if (peek() == '0' && pos_ + 1 < line_.size() && (line_[pos_ + 1] == 'x' || line_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        uint64_t magnitude = 0;
        size_t digits = 0;
        while (!atEnd() && std::isxdigit(static_cast<unsigned char>(peek()))) {
            unsigned char c = static_cast<unsigned char>(peek());
            unsigned digit = std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10);
            if (digit >= base) {
                break;
            }
            magnitude = magnitude * base + digit;
            if (magnitude > 0xFFFFFFFFull) {
                *error = "number out of range";
                return false;
            }
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            *error = "syntax error";
            return false;
        }
        // A 32-bit argument: 0xffffffff and -1 are the same word.
        uint32_t word = static_cast<uint32_t>(magnitude);
        *value = static_cast<int32_t>(negative ? 0u - word : word);
        return true;
    }

    std::string_view line_;
    size_t pos_ = 0;
};

bool argumentList(LineScanner& scan, char closing, ShellCall* call, std::string* error)
{
    scan.skipBlanks();
    if (scan.atEnd() || scan.peek() == closing) {
        return true;
    }
    for (;;) {
        ShellArg arg;
        if (!scan.argument(&arg, error)) {
            return false;
        }
        if (call->args.size() == kShellMaxArgs) {
            *error = "too many arguments";
            return false;
        }
        call->args.push_back(std::move(arg));
        scan.skipBlanks();
        if (!scan.take(',')) {
            return true;
        }
        scan.skipBlanks();
    }
}

}  // namespace

bool shellParseLine(std::string_view line, ShellCall* call, std::string* error)
{
    *call = ShellCall{};
    LineScanner scan(line);
    scan.skipBlanks();
    if (scan.atEnd()) {
        return true;
    }
    if (!scan.name(&call->name)) {
        *error = "syntax error";
        return false;
    }
    scan.skipBlanks();
    bool parenthesised = scan.take('(');
    if (!argumentList(scan, parenthesised ? ')' : '\0', call, error)) {
        call->name.clear();
        return false;
    }
    scan.skipBlanks();
    if (parenthesised && !scan.take(')')) {
        *error = "syntax error";
        call->name.clear();
        return false;
    }
    scan.skipBlanks();
    scan.take(';');
    scan.skipBlanks();
    if (!scan.atEnd()) {
        *error = "syntax error";
        call->name.clear();
        return false;
    }
    return true;
}
