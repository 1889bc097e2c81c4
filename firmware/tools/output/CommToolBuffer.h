#pragma once
// The bytes of one output message: what one output item renders in one run
// of a communication tool, and the remote-command task's replies. Appends
// never grow the buffer; running out of room sets an overflow flag that
// holds until the next reset. Numbers are written first and counted after,
// into 50 bytes of slack behind the capacity; strings are checked first.
// The number formats are wire formats: receivers parse these texts.
#include "messaging/RwcConverter.h"
#include "script/BarcodeToolData.h"
#include "script/ScriptRecords.h"

namespace lmsx {

class LMSXFileIO;

class CommToolBuffer {
public:
    static constexpr int SLACK = 50;
    // What every producer in the system asks for.
    static constexpr int DEFAULT_CAPACITY = 16384;

    // A capacity that is not positive gives a buffer with no block, which
    // accepts nothing.
    explicit CommToolBuffer(int capacity);
    // Same capacity, counts and flag; the bytes used are copied as they are
    // (binary blocks included); the copy's converter is a default one.
    CommToolBuffer(const CommToolBuffer& source);
    CommToolBuffer& operator=(const CommToolBuffer&) = delete;
    virtual ~CommToolBuffer();

    void reset_buffer();
    // Adds `extra` bytes of capacity, keeping the content; false (nothing
    // changed) without a block or for extra <= 0.
    bool expand_buffer(int extra);

    // All appends answer true while the buffer has not overflowed.
    bool add_string(const char* text);
    // Refused with a console line when n exceeds the room left; does not
    // consult or set the overflow flag.
    bool add_binary(const char* bytes, int n);
    // For a producer that writes a binary block in place: the write position
    // when n bytes fit the room left, else null with add_binary's console
    // line. Nothing is counted until commit_binary(n), so a producer that
    // fails meanwhile leaves the buffer as it was.
    char* binary_room(int n);
    // Counts n bytes written at binary_room(n)'s position, as add_binary
    // counts them; false, counting nothing, when n exceeds the room left.
    bool commit_binary(int n);
    bool add_ascii_int(int value);                 // "%d"
    bool add_ascii_float(float value);             // "%-.2f"
    bool add_ascii_float_1d(float value);          // "%-.1f", clamped to 99999999.9
    bool add_ascii_float_2d(float value);          // "%-.2f", clamped to 999.99
    bool add_ascii_float_3d(float value);          // "%-.3f"
    bool add_ascii_float_8_6d(float value);        // "%-.6f", clamped to 999999999.999999
    bool add_ascii_float_ncdot6(float value);      // "%-.6f"
    bool add_ascii_float_nopad(float value);       // "%g"
    bool add_ascii_float_7digits(float value);     // "%7g"
    // "%-.2f" inside -180..180; outside, 0.00 and a console line (none for
    // the "no angle" value 999).
    bool add_ascii_angle_2d(float value);
    // The converter's point format "(x, y)"; whole or nothing. A Point's
    // coordinates are rounded and written in double precision.
    bool add_ascii_point(const Point& point);
    bool add_ascii_point(float x, float y);
    bool add_ascii_point(const TY_BARCODE_2D_DIMENSION& dimension);   // "(%d %d)"
    bool add_ascii_point(const TY_BARCODE_COORDINATES& corners);      // "{%.2f ... %.2f}"

    const char* get_buffer_head_ptr() const { return m_data; }
    int GetNumBytesInBuffer() const { return m_bytesUsed; }
    // Negative after a number ran into the slack.
    int GetBufferRoomLeft() const { return m_capacity - m_bytesUsed; }
    int GetCapacity() const { return m_capacity; }
    bool is_overflowed() const { return m_overflow; }

private:
    // printf of one number at the write position, counted afterwards: the
    // slack holds any number that crosses the capacity.
    bool appendNumber(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same for the n characters of a number already formatted.
    bool appendNumberText(const char* text, int n);
    // A double as "%-.<precision>f" writes it, or in "%g" form padded on the
    // left to `width`.
    bool appendFixed(double value, int precision);
    bool appendGeneral(double value, int width);
    // Advances over n characters just written; sets the flag past the capacity.
    void count(int n);
    // A block of capacity + SLACK bytes holding the first `used` bytes of
    // `from`, NUL after them and at its end; null when it cannot be had.
    static char* newBlock(int capacity, const char* from, int used);

    LMSXFileIO* m_fileIO;
    RwcConverter m_rwc;
    char* m_data = nullptr;
    char* m_write = nullptr;
    int m_capacity = 0;
    int m_bytesUsed = 0;
    int m_lastLength = 0;
    bool m_overflow = false;
};

}  // namespace lmsx
