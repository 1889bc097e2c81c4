#pragma once
// What the script model needs of the system below it: opening a sensor file
// for reading and printing a console line. The sensor build maps these onto
// the platform's volumes and console (ScriptHost.cpp); the updater, which
// compiles the script model too, supplies its own definitions. Nothing here
// names a kernel header, so the model's sources stay free of them.
#include <cstdio>

namespace lmsx::scripthost {

// Opens a sensor file name ("/Tffs0/...", "/RamDisk0/...") for reading;
// null when it is missing or refused. The caller closes the stream.
FILE* openForReading(const char* name);

// True when the sensor file name exists; looking never creates anything.
bool fileExists(const char* name);

// A console line (or part of one), as printf.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lmsx::scripthost
