#pragma once
// Opening a path beneath a folder's descriptor, links included: no step of
// the path, nor of any link's target on the way, may lead above the folder.
// The kernel checks each step as it opens it, so a link swapped in between a
// check and the open cannot lead out. Relative links that stay beneath the
// folder are followed; an absolute link is followed only when its target
// lies in the folder (given by its host path), and is then taken from the
// folder's descriptor. /proc's magic links are never followed.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

// flags and mode as openat's (O_CLOEXEC is always added; O_NOFOLLOW leaves a
// last component that is a link unfollowed, as openat does). path is relative
// to folder; "" and "." name the folder itself. folderPath is folder's real
// host path (no links in it). The descriptor, or -1 with errno: EXDEV when
// the path would leave the folder, ELOOP after 40 links, else as openat's.
int openBeneath(int folder, const std::string& folderPath, const std::string& path, int flags, mode_t mode);

// The same by a walk of O_NOFOLLOW opens, one component at a time, reading
// each link itself. openBeneath uses it where the kernel has no openat2
// (before Linux 5.6) and for absolute links, which openat2 refuses.
int openBeneathByWalk(int folder, const std::string& folderPath, const std::string& path, int flags, mode_t mode);

// A listing of the folder a descriptor stands for (an O_PATH one too), on a
// descriptor of its own; nullptr when it cannot be read.
DIR* openFolderListing(int folder);

// Calls visit(folder, name, status) for every entry below a folder's
// descriptor, depth first: a folder's entries before the folder itself, so
// that visit may remove what it is given. Links are visited, never followed,
// and a folder swapped for a link meanwhile is not entered. Folders deeper
// than 64 levels are left out.
void visitBeneath(int folder, const std::function<void(int folder, const std::string& name, const struct stat& status)>& visit);
