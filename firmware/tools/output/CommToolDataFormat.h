#pragma once
// How one communication tool's output looks: delimiter, end of line, labels
// and whether the text goes to the remote command channel. Owned by the
// tool, handed to every item it renders.
#include <cstdint>

namespace lmsx {

// Script words "<cr-lf>", "<lf-cr>", "<cr>", "<lf>".
enum TY_EOL_TYPE : int32_t { EOL_CR_LF = 0, EOL_LF_CR = 1, EOL_CR = 2, EOL_LF = 3 };

// Carried with the format; nothing sets or reads it.
enum TY_COMM_TOOL_OUTPUT_TYPE : int32_t { COMM_OUTPUT_BINARY = 0, COMM_OUTPUT_ASCII = 1 };

class CommToolDataFormat {
public:
    CommToolDataFormat();
    CommToolDataFormat(const CommToolDataFormat&) = delete;
    CommToolDataFormat& operator=(const CommToolDataFormat&) = delete;
    virtual ~CommToolDataFormat();

    // Any other type changes nothing.
    void set_eol_string(TY_EOL_TYPE type);
    // A copy of the text; the text "EOL" takes the current end of line, so
    // set that first. Null leaves the delimiter empty.
    void set_delimiter_string(const char* text);
    void set_labels_enabled_flag(bool on) { m_labels = on; }
    void set_rcc_enabled_flag(bool on) { m_rcc = on; }
    void set_output_data_type(TY_COMM_TOOL_OUTPUT_TYPE type) { m_outputType = type; }

    const char* get_eol_string_ptr() const { return m_eol; }
    int get_eol_string_length() const { return m_eolLength; }
    TY_EOL_TYPE get_eol_type() const { return m_eolType; }
    // Never null: an unset delimiter reads as the empty text.
    const char* get_delimiter_string_ptr() const { return m_delimiter ? m_delimiter : ""; }
    int get_delimiter_string_length() const { return m_delimiterLength; }
    bool get_labels_enabled_flag() const { return m_labels; }
    bool get_rcc_enabled_flag() const { return m_rcc; }
    TY_COMM_TOOL_OUTPUT_TYPE get_output_data_type() const { return m_outputType; }

private:
    int m_delimiterLength = 0;
    char* m_delimiter = nullptr;
    int m_eolLength = 0;
    char m_eol[3] = {'\r', '\n', '\0'};
    TY_EOL_TYPE m_eolType = EOL_CR_LF;
    TY_COMM_TOOL_OUTPUT_TYPE m_outputType = COMM_OUTPUT_ASCII;
    bool m_labels = false;
    bool m_rcc = false;
};

}  // namespace lmsx
