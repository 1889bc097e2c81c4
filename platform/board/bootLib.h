#pragma once
// The boot line: the boot ROM's parameter text kept in NVRAM, and its parsed form.
//   dev(unit,proc)host:file e=a.b.c.d:ffffff00 b=.. h=.. g=.. u=.. pw=.. f=0x.. tn=.. s=.. o=..
// Fields are separated by white space; a field's value never contains any.
#include "vxworks/vxTypes.h"

constexpr int BOOT_LINE_SIZE = 255;  // longest boot line text, terminator excluded

// Array sizes of the fields, terminator included.
constexpr int BOOT_DEV_LEN = 20;
constexpr int BOOT_HOST_LEN = 20;
constexpr int BOOT_ADDR_LEN = 30;
constexpr int BOOT_FILE_LEN = 160;
constexpr int BOOT_USR_LEN = 20;
constexpr int BOOT_PASSWORD_LEN = 20;
constexpr int BOOT_OTHER_LEN = 80;

struct BOOT_PARAMS {
    char bootDev[BOOT_DEV_LEN];          // boot device, before "("
    char hostName[BOOT_HOST_LEN];        // boot host, before ":"
    char targetName[BOOT_HOST_LEN];      // tn=
    char ead[BOOT_ADDR_LEN];             // e=  Ethernet interface address and mask
    char bad[BOOT_ADDR_LEN];             // b=  backplane address
    char had[BOOT_ADDR_LEN];             // h=  host address
    char gad[BOOT_ADDR_LEN];             // g=  gateway address
    char bootFile[BOOT_FILE_LEN];        // after "host:"
    char startupScript[BOOT_FILE_LEN];   // s=
    char usr[BOOT_USR_LEN];              // u=
    char passwd[BOOT_PASSWORD_LEN];      // pw=
    char other[BOOT_OTHER_LEN];          // o=
    int procNum;                         // second number in "(unit,proc)"
    int flags;                           // f=  hexadecimal with 0x, or decimal
    int unitNum;                         // first number in "(unit,proc)"
};

// Parses a boot line into *params (cleared first). Returns the position where
// parsing stopped: the terminating zero when the whole text parsed, otherwise
// the start of the first field that is unknown, malformed or too long for its
// array. Callers treat "not at the end" as failure. An empty text parses to
// empty fields.
char* bootStringToStruct(char* bootString, BOOT_PARAMS* params);

// Writes the boot line of *params into paramString, which holds
// BOOT_LINE_SIZE + 1 bytes. Empty fields and flags 0 are left out. Returns
// ERROR, leaving paramString unchanged, when a field is unterminated or would
// not read back as written (white space or separators inside a value, negative
// numbers), or when the text would exceed BOOT_LINE_SIZE.
STATUS bootStructToString(char* paramString, const BOOT_PARAMS* params);
