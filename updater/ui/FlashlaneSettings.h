#pragma once
// The choices Flashlane remembers between runs (Flashlane.ini in the user's
// settings folder), the backup file names it proposes and the note it stores
// in the backup made before an update.
#include <ctime>
#include <string>

#include "engine/PlatformProduct.h"

namespace flashlane {

class FlashlaneSettings {
public:
    static constexpr size_t kPathLimit = 512;
    static constexpr size_t kNumberLimit = 64;

    // "$XDG_CONFIG_HOME/Mervane/" (or "~/.config/Mervane/"); empty when the
    // user has neither, and the file name is then used alone.
    static std::string DefaultFolder();

    explicit FlashlaneSettings(std::string folder = DefaultFolder());

    // With its trailing separator, or empty.
    const std::string& Folder() const { return m_folder; }
    std::string File() const { return m_folder + "Flashlane.ini"; }

    // Whether reading the save path makes the folder it names.
    enum class SaveFolder {
        kCreated,
        // Left as it is: at start, when nobody has asked for a folder yet,
        // none is made from what the settings file says.
        kAsStored,
    };

    // Reads fall back to the defaults; writes fail silently, and refuse a
    // value that would not read back whole (longer than its read keeps).
    // Reading the save path creates the folder it names (unless asked not
    // to), and every write the settings folder, each with all missing
    // parents: that is how the settings folder comes into being on first use.
    std::string ReadSavePath(SaveFolder made = SaveFolder::kCreated) const;
    void WriteSavePath(const std::string& path) const;
    std::string ReadBrowsePath() const;
    void WriteBrowsePath(const std::string& path) const;
    std::string ReadLastIPAddress() const;
    void WriteLastIPAddress(const std::string& address) const;
    // The signed decimal number at the start of the value, 0 when none; 1 by default.
    int ReadCreateBackup() const;
    void WriteCreateBackup(int value) const;

private:
    // Stores the value unless its read, which keeps limit - 1 characters,
    // would give back less of it.
    void Write(const char* section, const char* key, const std::string& value, size_t limit) const;

    std::string m_folder;
};

// "SB<yyyymmdd>_<hhmm>_IP<address with '_' for its first three dots>.bk", or
// without the "_IP" part when the address text is empty.
std::string MakeBackupFileName(const std::tm& when, const std::string& addressText);

// The path chosen in the Save As dialog with its file name's last extension
// replaced by ".bk" (or ".bk" appended when the name has none).
std::string BackupPathFromChoice(const std::string& chosen);

// The note of the backup made before an update: date, time, address, MAC,
// both firmware versions, product and the conversion (1 up, -1 down), one
// "Key: value" line each, CR LF ended.
std::string BuildUpdateNote(const std::string& address, SensorIdentity sensor, SensorIdentity target,
                            int conversion, const std::tm& when);

}  // namespace flashlane
