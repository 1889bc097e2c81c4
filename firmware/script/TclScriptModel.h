#pragma once
// The in-memory text model of one inspection script (Inspect.tcl). No
// interpreter is involved: the script is read as lines, grouped into blocks
// by counting braces (a block is a statement at depth 0, or the lines from a
// depth-0 line that opens braces to the line that closes them all), and the
// blocks that create tools are listed as Tooldefs. Callers find a tool's
// block and a key line in it, read values and replace lines; the writers
// re-indent the whole script with five spaces per brace level.
//
// Braces count as TclLineScanner counts them: escaped braces and the braces
// of comments do not. Line ends are read as LF, CR or CR LF and kept as LF,
// but in a text that has line feeds a lone CR inside a comment stays in it,
// as Tcl reads it. Lines that go on with a quoted word or a line ending in a
// backslash keep their text as it is, and start no block. A read that meets an
// unmatched closing brace, or ends inside a construct, keeps the unread text
// verbatim at the end of the model (lookups do not see it) and marks the
// model so that Out2File refuses to save it over the file.
//
// One owner uses a model from one task at a time; it has no lock. The
// setters of tool values are in TclInterface, built on this class.
// Plain C++ with no kernel header: the updater compiles it too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "script/TclValueTexts.h"
#include "script/ToolResults.h"

namespace lmsx {

class InspectionContainer;
class TclLineScanner;

// One tool-creating line of the script.
struct Tooldef {
    static constexpr size_t MAX_NAME_LENGTH = 255;
    TOOLTYPE type;
    char name[MAX_NAME_LENGTH + 1];  // longer names are cut
};
using ToolDefList = std::vector<Tooldef>;

class TclScriptModel : public TclValueTexts {
public:
    static constexpr size_t FILEMAX_NAME_LENGTH_LENGTH = 255;

    TclScriptModel() = default;
    ~TclScriptModel();
    TclScriptModel(const TclScriptModel&) = delete;
    TclScriptModel& operator=(const TclScriptModel&) = delete;

    // The sensor file name the model reads and saves; false (name unchanged)
    // for null or a name over FILEMAX_NAME_LENGTH_LENGTH characters.
    bool SetFilename(const char* name);
    // Copies the name into out (outSize bytes); false when it does not fit.
    bool GetFilename(char* out, size_t outSize) const;
    // A stream for InitFromFilePointer; the model owns and closes it.
    void SetFilePointer(FILE* stream);

    // Readers. Each discards the current content first and returns the tool
    // definitions, or null when nothing could be read (the model then keeps
    // its content). ReadFailed tells whether the text was read whole.
    const ToolDefList* InitFromFile();
    // The "Inspect.tcl" member of the stored inspection at the file name. A
    // missing file is not created; a missing or empty member leaves the
    // model empty.
    const ToolDefList* InitFromInspectionContainer();
    // The same on an open container; null when the member is absent or
    // cannot be read whole.
    const ToolDefList* InitFromInspectionContainer(InspectionContainer& container);
    const ToolDefList* InitFromFilePointer();
    // Appends the text of a stream (lines end at LF) or of a zero-terminated
    // buffer (lines end at LF, CR or both; blank lines are dropped, but not
    // inside a quoted word or after a line ending in a backslash).
    void ProcessFile(FILE* stream);
    void ProcessMemBuffer(const char* text);
    bool ReadFailed() const { return m_readFailed; }
    const ToolDefList& GetToolDefs() const { return m_toolDefs; }

    // Writers. Each re-indents the model first.
    void FormatScript();
    // Writes the script to the file name through a temporary file. False,
    // with a console line, when the file cannot be written or the model was
    // not read whole (the file is then left as it is).
    bool Out2File();
    // Every line concatenated in a new array (free it with DeleteString);
    // length gets the byte count. A terminator follows, not counted.
    char* Out2Buffer(int32_t& length);
    // Out2Buffer kept in the model (the previous text is freed).
    bool SetBuffer();
    // Copies the kept text into dest; false without one or when it exceeds destSize.
    bool GetBufferContents(char* dest, size_t destSize) const;
    int32_t GetBufferLength() const { return m_textLength; }
    // The flat form: tool definition count and block count (32-bit, most
    // significant byte first), each definition as a type byte and its name
    // with terminator, each block as its line count and the lines with
    // terminators. Free the result with DeleteString; null (length 0) when
    // memory is short.
    char* serialize(int32_t& length);
    // Appends what a flat form of length bytes holds; null, the model
    // unchanged, when it is malformed.
    const ToolDefList* deserialize(const char* buffer, size_t length);

    // Lookups. The tool block is the first block whose first line holds the
    // tool name as a word (starting the line or after a blank, ending the
    // line or followed by a blank); the key line is the first line of that
    // block whose first word is the key. True when the tool block exists;
    // found tells whether the key line does.
    bool FindParamLine(const char* tool, const char* key, bool& found);
    // In the block of test tool `tool` (first line: the word test, then the
    // name), the plain condition list of the input (param_input1..4 select
    // param_condition1..4) and its element whose first word is elementKey.
    bool FindTestToolParamLine(const char* tool, const char* inputKey, const char* elementKey,
                               bool& inputFound, bool& elementFound);
    // True for a line of 1 to 256 characters in which the key stands after the first '{'.
    static bool CheckForCurlieResultLine(const char* line, const char* key);
    // Whether any line holds the text.
    bool Find(const char* text) const;

    // Values of key lines (the readers of TclValueTexts); false when the tool
    // block, the key line or the value is missing, the output then untouched.
    bool GetToolIntParam(const char* tool, const char* key, int32_t& value);
    bool GetToolCharParam(const char* tool, const char* key, char* out, size_t outSize);
    bool GetToolRegionParam(const char* tool, const char* key, Tcl_Region& region);
    // The text between the first '{' after the key and the next '}'; false
    // when empty, unbraced or longer than outSize allows.
    bool GetToolStringParam(const char* tool, const char* key, char* out, size_t outSize);
    // The element lines of the key's braced block, past their indentation
    // and with their line feeds; they point into the model and stay valid
    // until it next changes.
    bool GetToolCharParam(const char* tool, const char* key, std::vector<const char*>& out);

    static int Stricmp(const char* a, const char* b);
    // "true" in any letter case, or exactly "1".
    static bool IsTrue(const char* text);
    // The decimal number after "signal_input" (up to the end or a line feed).
    static bool ParseSignalNumber(const char* text, int32_t& number);

    // Edits. An existing value of the key (its line, or its braced block) is
    // replaced in place; a new key goes just before the tool block's closing
    // line. False, the model unchanged, when there is no such tool block or
    // when the edited block would not read back as written.
    // Lines are stored unindented; the writers indent them.
    bool SetToolStringParam(const char* tool, const char* key, const char* value);  // key {value}
    // key {, one line per item, }.
    bool SetToolCharParam(const char* tool, const char* key, const std::vector<const char*>& items);

protected:
    using Block = std::vector<std::string>;
    // The lines of a key's value: its own line up to the line where its
    // braces close, or up to the last line before the tool block's closing
    // line. closed: the braces of the lines first..last balance exactly
    // (never more closing than opening ones before last).
    struct ValueSpan {
        size_t first = 0;
        size_t last = 0;
        bool closed = false;
    };

    // The index of the tool's block among the blocks that were read whole.
    bool toolBlock(const char* tool, size_t& block) const;
    ValueSpan valueSpan(const Block& block, size_t keyLine) const;
    // Replaces the key's value by the lines, or inserts them before the tool
    // block's closing line; false without the tool block.
    bool writeValue(const char* tool, const char* key, Block lines);
    // writeValue of the single line "key value\n".
    bool writeLine(const char* tool, const char* key, const std::string& value);
    // Where a test tool's condition list and one of its elements stand in
    // the current block (m_block) after findTestList.
    struct ListPlace {
        bool listFound = false;
        bool elementFound = false;
        size_t header = 0;   // the list's key line
        size_t closing = 0;  // its closing line, or the tool block's last line
        size_t element = 0;
    };
    // In the first block of test tool `tool`, the list headed by listKey
    // (first word) and its first element line that isElement accepts. False
    // without such a tool block. The current line is left on the element,
    // on the first line of the list's last element (on its closing line when
    // it is empty), or on the tool block's last line.
    bool findTestList(const char* tool, const char* listKey,
                      const std::function<bool(const std::string&)>& isElement, ListPlace& place);
    // param_condition1..4 (typed: param_condition_list1..4) of param_input1..4; null for another input.
    static const char* conditionListKey(const char* input, bool typed);
    static bool isWordAtStart(const std::string& line, const char* word);
    // The braces of a line inside a tool block as the reader counts them:
    // opening minus closing ones, 0 for a comment line (TclLineScanner).
    static int readBalance(const std::string& line);
    // Whether the block, written as the writers write it and read again on
    // its own, is one whole block of the same text. An edit whose block fails
    // this is taken back: saved, the script would not read back.
    static bool readsBackWhole(const Block& lines);
    // Puts the closing brace of the block on a line of its own when the
    // block's last line holds more before it (a value closing with its tool,
    // or a tool on one line), so that a new key goes inside the tool and
    // outside its values. False for a block with no braced body.
    bool openBlockEnd(Block& block);
    Block& block(size_t index) { return m_blocks[index]; }
    const Block& block(size_t index) const { return m_blocks[index]; }
    size_t readBlockCount() const { return m_rawFrom; }

    // The cursor that lookups leave: current block and line.
    size_t m_block = 0;
    size_t m_line = 0;

private:
    void clear();
    void readLines(const char* text, size_t length, bool bufferRules);
    bool processLine(TclLineScanner& scanner, int& depth, std::string line, size_t offset);
    void keepUnread(const char* text, size_t from, size_t length);
    void addToolDef(const std::string& line);

    std::vector<Block> m_blocks;
    size_t m_rawFrom = 0;        // blocks from here hold unread text verbatim
    Block m_pending;             // lines of the block being read
    size_t m_pendingFrom = 0;    // offset of the pending block's text
    size_t m_pendingDefs = 0;    // tool definitions before the pending block
    bool m_readFailed = false;
    bool m_quiet = false;  // a read that checks an edit reports nothing
    std::string m_filename;
    FILE* m_stream = nullptr;
    char* m_textBuffer = nullptr;
    int32_t m_textLength = 0;
    ToolDefList m_toolDefs;
};

}  // namespace lmsx
