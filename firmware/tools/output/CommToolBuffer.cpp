#include "tools/output/CommToolBuffer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Written in place of an angle outside -180..180: receivers parse the field
// as a number, so it stays one.
constexpr double kOutOfBoundsAngle = 0.0;
// An angle of 999 marks "no angle" among the tools and is not worth a line.
constexpr double kSilentBadAngle = 999.0;

// The clamped formats write their bound for values below 0 or not below it;
// compared in double precision against the constant as written.
double clampedToBound(float value, double bound)
{
    const double v = value;
    return v < 0.0 || v >= bound ? bound : v;
}

// Room for any one number: a float's largest value in "%.6f" takes 47
// characters.
constexpr int kNumberRoom = 64;

// Decimal places beyond this carry no information even for a double.
constexpr int kMaxPointDecimals = 200;

// Room for one coordinate: any double in the fixed form with the most decimals.
constexpr size_t kCoordinateRoom = 320 + kMaxPointDecimals;

// One coordinate in the converter's rounded form, kept in double precision:
// rounded to the decimal places (scale is 10 to their power; an exact half
// goes up, as the converter's roundf does), "%g", or the fixed form without
// trailing zeros where "%g" would take an exponent. Writes at most
// kCoordinateRoom bytes at text, NUL included; returns the end of the text.
char* formatCoordinate(double value, int decimals, double scale, char* text)
{
    const double steps = value * scale;
    const double v = std::isfinite(scale) && std::isfinite(steps) ? std::floor(steps + 0.5) / scale : value;
    char* const end = std::to_chars(text, text + kCoordinateRoom - 1, v, std::chars_format::general, 6).ptr;
    *end = '\0';
    if (std::find(text, end, 'e') == end) {
        return end;
    }
    std::snprintf(text, kCoordinateRoom, "%.*f", decimals < 0 ? 0 : std::min(decimals, kMaxPointDecimals), v);
    RwcConverter::trimZeros(text);
    return text + std::strlen(text);
}

}  // namespace

CommToolBuffer::CommToolBuffer(int capacity)
{
    if (capacity > 0 && capacity <= INT_MAX - SLACK) {
        m_data = newBlock(capacity, nullptr, 0);
    }
    m_capacity = m_data != nullptr ? capacity : 0;
    m_fileIO = LMSXFileIO::Instance();
    if (m_fileIO != nullptr) {
        m_rwc = m_fileIO->GetRwcConverter();
    }
    reset_buffer();
}

CommToolBuffer::CommToolBuffer(const CommToolBuffer& source) : m_fileIO(source.m_fileIO)
{
    // Byte for byte: a copy may carry a binary block (the image item's),
    // which a text copy would cut at its first zero byte.
    if (source.m_data != nullptr) {
        m_data = newBlock(source.m_capacity, source.m_data, source.m_bytesUsed);
    }
    if (m_data == nullptr) {
        reset_buffer();
        return;
    }
    m_capacity = source.m_capacity;
    m_bytesUsed = source.m_bytesUsed;
    m_lastLength = source.m_lastLength;
    m_overflow = source.m_overflow;
    m_write = m_data + m_bytesUsed;
}

CommToolBuffer::~CommToolBuffer() { delete[] m_data; }

char* CommToolBuffer::newBlock(int capacity, const char* from, int used)
{
    char* block = new (std::nothrow) char[static_cast<size_t>(capacity) + SLACK];
    if (block == nullptr) {
        return nullptr;
    }
    if (from != nullptr && used > 0) {
        std::memcpy(block, from, static_cast<size_t>(used));
    }
    block[used > 0 ? used : 0] = '\0';
    block[capacity + SLACK - 1] = '\0';
    return block;
}

void CommToolBuffer::reset_buffer()
{
    m_write = m_data;
    m_bytesUsed = 0;
    m_lastLength = 0;
    m_overflow = false;
    if (m_data != nullptr) {
        m_data[0] = '\0';
    }
}

bool CommToolBuffer::expand_buffer(int extra)
{
    if (m_data == nullptr || extra <= 0 || extra > INT_MAX - SLACK - m_capacity) {
        return false;
    }
    char* block = newBlock(m_capacity + extra, m_data, m_bytesUsed);
    if (block == nullptr) {
        return false;
    }
    delete[] m_data;
    m_data = block;
    m_capacity += extra;
    m_write = m_data + m_bytesUsed;
    return true;
}

void CommToolBuffer::count(int n)
{
    m_write += n;
    m_bytesUsed += n;
    m_lastLength = n;
    if (m_bytesUsed > m_capacity) {
        m_overflow = true;
    }
}

bool CommToolBuffer::add_string(const char* text)
{
    if (m_overflow) {
        return false;
    }
    if (text == nullptr) {
        return true;
    }
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(m_capacity - m_bytesUsed)) {
        m_overflow = true;
        return false;
    }
    if (m_data == nullptr) {
        return true;  // the empty text: all a capacity of 0 takes
    }
    std::memcpy(m_write, text, length + 1);
    count(static_cast<int>(length));
    return true;
}

bool CommToolBuffer::add_binary(const char* bytes, int n)
{
    if (n < 0 || n > m_capacity - m_bytesUsed || (bytes == nullptr && n > 0)) {
        conPrintf("CommToolBuffer::add_binary() ERROR - Attempting to store more data than buffer can hold \n");
        return false;
    }
    if (n > 0) {
        std::memcpy(m_write, bytes, static_cast<size_t>(n));
    }
    count(n);
    return true;
}

char* CommToolBuffer::binary_room(int n)
{
    if (m_data == nullptr || n < 0 || n > m_capacity - m_bytesUsed) {
        conPrintf("CommToolBuffer::add_binary() ERROR - Attempting to store more data than buffer can hold \n");
        return nullptr;
    }
    return m_write;
}

bool CommToolBuffer::commit_binary(int n)
{
    if (m_data == nullptr || n < 0 || n > m_capacity - m_bytesUsed) {
        return false;
    }
    count(n);
    return true;
}

bool CommToolBuffer::appendNumber(const char* format, ...)
{
    char text[kNumberRoom];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return appendNumberText(text, n < 0 ? 0 : (n < kNumberRoom ? n : kNumberRoom - 1));
}

bool CommToolBuffer::appendNumberText(const char* text, int n)
{
    if (m_overflow) {
        return false;
    }
    if (m_data == nullptr) {
        // Every number passes a capacity of 0.
        m_overflow = true;
        return false;
    }
    // Up to the block's last byte, which stays NUL; while the flag is clear
    // at least SLACK - 1 bytes are free, more than any number takes.
    const int room = m_capacity + SLACK - 1 - m_bytesUsed;
    const int kept = n < room ? n : room - 1;
    std::memcpy(m_write, text, static_cast<size_t>(kept));
    m_write[kept] = '\0';
    count(kept);
    return !m_overflow;
}

// std::to_chars with a precision writes what printf writes for the same
// conversion (NaN and infinity as glibc's "nan", "-nan", "inf", "-inf"),
// without parsing a format on every number.
bool CommToolBuffer::appendFixed(double value, int precision)
{
    char text[kNumberRoom];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return appendNumberText(text, end.ec == std::errc() ? static_cast<int>(end.ptr - text) : 0);
}

bool CommToolBuffer::appendGeneral(double value, int width)
{
    char text[kNumberRoom];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    const int n = end.ec == std::errc() ? static_cast<int>(end.ptr - text) : 0;
    if (n >= width) {
        return appendNumberText(text, n);
    }
    char padded[kNumberRoom];
    std::memset(padded, ' ', static_cast<size_t>(width - n));
    std::memcpy(padded + (width - n), text, static_cast<size_t>(n));
    return appendNumberText(padded, width);
}

bool CommToolBuffer::add_ascii_int(int value)
{
    char text[kNumberRoom];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return appendNumberText(text, static_cast<int>(end.ptr - text));
}

bool CommToolBuffer::add_ascii_float(float value) { return appendFixed(value, 2); }

bool CommToolBuffer::add_ascii_float_1d(float value) { return appendFixed(clampedToBound(value, 99999999.9), 1); }

bool CommToolBuffer::add_ascii_float_2d(float value) { return appendFixed(clampedToBound(value, 999.99), 2); }

bool CommToolBuffer::add_ascii_float_3d(float value) { return appendFixed(value, 3); }

bool CommToolBuffer::add_ascii_float_8_6d(float value)
{
    return appendFixed(clampedToBound(value, 999999999.999999), 6);
}

bool CommToolBuffer::add_ascii_float_ncdot6(float value) { return appendFixed(value, 6); }

bool CommToolBuffer::add_ascii_float_nopad(float value) { return appendGeneral(value, 0); }

bool CommToolBuffer::add_ascii_float_7digits(float value) { return appendGeneral(value, 7); }

bool CommToolBuffer::add_ascii_angle_2d(float value)
{
    const double angle = value;
    if (angle < -180.0 || angle > 180.0) {
        if (angle != kSilentBadAngle) {
            conPrintf("CommToolBuffer::add_ascii_angle_2d  - ERROR: angle data out of bounds (%f) \n", angle);
        }
        return appendFixed(kOutOfBoundsAngle, 2);
    }
    return appendFixed(angle, 2);
}

bool CommToolBuffer::add_ascii_point(const Point& point)
{
    char text[2 * kCoordinateRoom + 4];
    const int decimals = m_rwc.getNumDecimalPlaces();
    const double scale = std::pow(10.0, decimals);
    char* end = text;
    *end++ = '(';
    end = formatCoordinate(point.x, decimals, scale, end);
    *end++ = ',';
    *end++ = ' ';
    end = formatCoordinate(point.y, decimals, scale, end);
    *end++ = ')';
    *end = '\0';
    return add_string(text);
}

bool CommToolBuffer::add_ascii_point(float x, float y)
{
    char text[RwcConverter::BUFF_SIZE];
    m_rwc.format(x, y, true, text);
    return add_string(text);
}

bool CommToolBuffer::add_ascii_point(const TY_BARCODE_2D_DIMENSION& dimension)
{
    return appendNumber("(%d %d)", dimension.rows, dimension.columns);
}

bool CommToolBuffer::add_ascii_point(const TY_BARCODE_COORDINATES& corners)
{
    // Eight floats of up to 43 characters each: far beyond the slack, so the
    // text is measured first and added whole or not at all.
    char text[8 * 44 + 16];
    const float* c = corners.xy;
    std::snprintf(text, sizeof text, "{%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f}", static_cast<double>(c[0]),
                  static_cast<double>(c[1]), static_cast<double>(c[2]), static_cast<double>(c[3]),
                  static_cast<double>(c[4]), static_cast<double>(c[5]), static_cast<double>(c[6]),
                  static_cast<double>(c[7]));
    return add_string(text);
}

}  // namespace lmsx
