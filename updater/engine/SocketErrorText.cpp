/*
 * Translates errno values to socket library codes and those codes to texts, by two separate
 * tables. A caller with an errno passes it through SocketErrorCode and hands the result to
 * SocketErrorText; a caller that already has a library code needs only the second step.
 * ECONNREFUSED, for example, becomes 10061 and then "Connection refused". An errno without a
 * counterpart becomes kNoSocketErrorCode, which the text table lacks, so the chain ends in
 * "unknown error" without a special case.
 */
#include "engine/SocketErrorText.h"

#include <cerrno>

namespace flashlane {

namespace {

// A code may stand in the text table without an errno that leads to it, as 11001 does; its text is
// then reached only by passing the code itself.
struct CodeText {
    int32_t code;
    const char* text;
};

// The library's texts, by code.
constexpr CodeText kTexts[] = {
    {0, "No error"},
    {10004, "Interrupted function call"},
    {10009, "File handle is not valid"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10059, "Too many references"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Cannot translate name"},
    {10063, "Name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "User quota exceeded"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale file handle reference"},
    {10071, "Item is remote"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Winsock version not supported"},
    {10093, "Successful WSAStartup not yet performed"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "This is a nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
    {10101, "Graceful shutdown in progress"},
    {10107, "System call failure"},
    {8, "Insufficient memory available"},
    {995, "Overlapped operation aborted"},
    {996, "Overlapped I/O event object not in signaled state"},
    {997, "Overlapped operations will complete later"},
    {87, "One or more parameters are invalid"},
    {6, "Event object handle not valid"},
};

// The errno side is written with the platform's macros because their numbers differ between
// systems, while the library codes are fixed numbers. A code added here also needs a row in
// kTexts, or its text will be "unknown error".
struct ErrnoCode {
    int errorNumber;
    int32_t code;
};

// This platform's errno values that have a library code of the same meaning.
constexpr ErrnoCode kCodes[] = {
    {0, 0},
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    {ENOMEM, 8},
    {ECANCELED, 995},
};

}  // namespace

int32_t SocketErrorCode(int errorNumber)
{
    // The first match wins and the order of the rows is otherwise free. Where two macros share one
    // number, as EAGAIN and EWOULDBLOCK do on Linux, a single row serves both.
    for (const ErrnoCode& entry : kCodes) {
        if (entry.errorNumber == errorNumber) {
            return entry.code;
        }
    }
    // Not 0, which is the code for no error and would hide the failure in a trace.
    return kNoSocketErrorCode;
}

std::string SocketErrorText(int32_t code)
{
    // A linear search, so the small codes may stand after the large ones.
    for (const CodeText& entry : kTexts) {
        if (entry.code == code) {
            // The longest text now, that of 996, has exactly 49 characters, so nothing is cut yet;
            // a longer one added to the table would lose its end here.
            return std::string(entry.text).substr(0, kSocketErrorTextMax);
        }
    }
    return "unknown error";
}

}  // namespace flashlane
