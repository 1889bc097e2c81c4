#pragma once
// The sensor's I/O system over the data root. Every file name the firmware
// opens goes to one of its volumes: "/Tffs0/..." (flash), "/RamDisk0/..."
// (RAM disk), "host:..." (the boot host), and names without a volume, taken
// relative to "/Tffs0/"; "/tyCo/0" and "/tyCo/1" are the serial devices.
// Lookup is case-blind, as on the sensor's file systems. A name that would
// leave its volume is refused: ".." above the volume, or a symbolic link on
// the way whose target lies outside the volume's folder (links that stay
// inside are followed; an absolute one only when it names the volume's own
// folder, and then from the volume's top). Each volume's folder is opened
// when the data root is set, and every file call below opens and works
// beneath that descriptor, so neither a link swapped in after the lookup nor
// the volume folder itself swapped for a link can lead out. Only regular
// files (and folders where a folder is asked for) are opened: a FIFO or a
// device fails at once as a missing file, never waits. Firmware never opens
// a host path itself.
// Either slash separates components. "host:" names may start with a drive
// letter ("host:c:/dir/f" is "c/dir/f" on the host device); any other name
// with a colon is refused.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <optional>
#include <string>

#include "vxworks/vxTypes.h"

// Sets the data root (default "var/sensor") and creates its volume folders
// (Tffs0, RamDisk0, host, nvram, images). The root is kept as an absolute
// path, and its volumes' folders open from here on.
void volumeSetDataRoot(const std::string& hostFolder);
// A copy: the root may be set again while the caller uses it.
std::string volumeDataRoot();
// Empties the RAM disk, as a reboot does.
void volumeClearRamDisk();
// Claims the data root for this process until it exits (a lock file in the
// root). False when another process holds it: two sensors on one root would
// share serial links and empty each other's RAM disk.
bool volumeLockDataRoot();

// Whether the calls below take a name: it maps into a volume and no link on
// its way, the last included, leads out. Existing components are matched
// case-blind (an exact match first, else the first in name order); missing
// ones keep their case. The serial devices are not files: their names are
// refused here and opened by ioOpen only.
bool volumeAccepts(const char* name);
// The host path of a name volumeAccepts() takes, for messages and for
// tests' fixtures. Opening it again is no confinement: file work goes
// through the calls below.
std::optional<std::string> volumeResolve(const char* name);

// The file calls the firmware uses. They fail as the C library's do
// (nullptr or -1, errno ENOENT for refused names). Opens, ioStat, ioStatfs
// and ioOpendir follow a last link that stays in its volume; ioRemove,
// ioRename, ioMkdir, ioRmdir and ioLstat work on the name itself (a link,
// never what it leads to). No call creates, removes or renames a volume.
FILE* ioFopen(const char* name, const char* mode);
int ioOpen(const char* name, int flags, int mode);
int ioCreat(const char* name, int mode);
int ioRemove(const char* name);
int ioRename(const char* from, const char* to);
// The folder that holds a name, opened beneath its volume (O_RDONLY |
// O_DIRECTORY, so that it can be synced), for work on the name with the *at
// calls in that folder whatever becomes of its path meanwhile. leaf, when
// given, receives the name's last component as the volume matches it (an
// existing entry's spelling, case-blind). -1 with errno as ioOpen's; the
// volume folder itself has none (EBUSY).
int ioOpenFolderOf(const char* name, std::string* leaf);
// A component's entry in a folder from ioOpenFolderOf, matched as the
// volumes match names: the exact name when present, else the first that
// matches case-blind in name order, else the component as given.
std::string ioNameIn(int folder, const std::string& component);
int ioMkdir(const char* name);
int ioRmdir(const char* name);
int ioStat(const char* name, struct stat* st);
int ioLstat(const char* name, struct stat* st);
int ioStatfs(const char* name, struct statvfs* fs);
DIR* ioOpendir(const char* name);

// Reads and writes on descriptors from ioOpen, serial devices included.
// On a serial device ioRead blocks until at least one byte is there and
// ioWrite until every byte is taken; VX_FIOCANCEL from another task ends
// either (-1, errno ECANCELED; a write gives the count taken before, if any).
int ioRead(int fd, char* buffer, size_t maxBytes);
int ioWrite(int fd, const char* buffer, size_t nBytes);
int ioClose(int fd);

// Driver requests. Prefixed because Linux headers define some of the same names as macros.
constexpr int VX_FIONREAD = 1;      // arg: int* bytes readable
constexpr int VX_FIOFLUSH = 2;      // discard pending input and output
constexpr int VX_FIOOPTIONS = 3;    // arg: OPT_RAW or OPT_TANDEM
constexpr int VX_FIOBAUDRATE = 4;   // arg: bits per second
constexpr int VX_FIOCANCEL = 14;    // unblocks a read or write in progress
constexpr int VX_FIOGETOPTIONS = 19;
constexpr int SIO_HW_OPTS_SET = 0x1005;
constexpr int SIO_HW_OPTS_GET = 0x1006;

constexpr int OPT_RAW = 0;
constexpr int OPT_TANDEM = 4;  // XON/XOFF flow control

// SIO_HW_OPTS_SET values, one setting per request as the board driver takes them.
constexpr int SIO_CS5 = 0x1;
constexpr int SIO_CS6 = 0x2;
constexpr int SIO_CS7 = 0x4;
constexpr int SIO_CS8 = 0x8;
constexpr int SIO_PARITY_NONE = 16;
constexpr int SIO_PARITY_EVEN = 32;
constexpr int SIO_PARITY_ODD = 64;
constexpr int SIO_PARITY_MARK = 128;
constexpr int SIO_PARITY_SPACE = 256;
constexpr int SIO_STOP_1 = 512;
constexpr int SIO_STOP_1_5 = 1024;
constexpr int SIO_STOP_2 = 2048;

// arg is an integer or a pointer, as the request says. Serial devices take
// every request above; VX_FIOGETOPTIONS gives the options as its result,
// SIO_HW_OPTS_GET stores the line settings in an int*. On other descriptors
// only VX_FIONREAD is taken (bytes between the position and the end of a file).
// Unknown requests and values give ERROR.
int ioIoctl(int fd, int request, intptr_t arg);
