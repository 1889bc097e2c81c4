#pragma once
// The shell commands that read or restart the board (ifShow and reboot),
// and the kernel's gunzip.

// Puts them into the symbol table, beside the shell's own (vxworks/shellLib.h).
void boardShellCommandsAdd();
