/*
 * Keeps the operator's remembered choices in a profile file and builds the names and notes that go
 * with backups. Reads supply a default for a missing key: the settings folder for paths, an empty
 * address, and 1 for the backup choice. The setters all go through Write, which refuses values too
 * long to be read back whole. The free functions at the end use no settings.
 */
#include "ui/FlashlaneSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ui/PrivateProfile.h"

namespace flashlane {
namespace {

std::string Format(const char* format, auto... values)
{
    char buffer[256];
    // Cuts the text at 255 characters, so longer parts are joined outside, as BuildUpdateNote
    // does.
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// A fresh home folder may lack every level of the path, ".config" included.
void MakeFolders(const std::string& path)
{
    // A failure is not reported here; it shows when the folder is used.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

}  // namespace

std::string FlashlaneSettings::DefaultFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset. With neither variable usable the result is empty, and
    // Write then creates no folder.
    if (config != nullptr && config[0] != '\0') {
        return std::string(config) + "/Mervane/";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/Mervane/";
    }
    return "";
}

FlashlaneSettings::FlashlaneSettings(std::string folder) : m_folder(std::move(folder)) {}

std::string FlashlaneSettings::ReadSavePath(SaveFolder made) const
{
    const std::string path = GetPrivateProfileString("Backup", "SavePath", m_folder, kPathLimit, File());
    if (!path.empty() && made == SaveFolder::kCreated) {
        MakeFolders(path);
    }
    return path;
}

void FlashlaneSettings::Write(const char* section, const char* key, const std::string& value, size_t limit) const
{
    // What the read would cut names another folder or file.
    if (value.size() >= limit) {
        return;
    }
    // A value written before anything read the save path must not be lost.
    if (!m_folder.empty()) {
        MakeFolders(m_folder);
    }
    WritePrivateProfileString(section, key, value, File());
}

void FlashlaneSettings::WriteSavePath(const std::string& path) const
{
    Write("Backup", "SavePath", path, kPathLimit);
}

std::string FlashlaneSettings::ReadBrowsePath() const
{
    return GetPrivateProfileString("Restore", "BrowsePath", m_folder, kPathLimit, File());
}

void FlashlaneSettings::WriteBrowsePath(const std::string& path) const
{
    Write("Restore", "BrowsePath", path, kPathLimit);
}

std::string FlashlaneSettings::ReadLastIPAddress() const
{
    return GetPrivateProfileString("General", "IPAddress", "", kPathLimit, File());
}

void FlashlaneSettings::WriteLastIPAddress(const std::string& address) const
{
    Write("General", "IPAddress", address, kPathLimit);
}

int FlashlaneSettings::ReadCreateBackup() const
{
    const std::string text = GetPrivateProfileString("FlashRun", "CreateBackup", "1", kNumberLimit, File());
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would look like a new
    // one.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) {
        // Out-of-range numbers are clamped: 3000000000 becomes INT_MAX. Text without digits gives
        // 0.
        return value < 0 ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(value);
}

void FlashlaneSettings::WriteCreateBackup(int value) const
{
    Write("FlashRun", "CreateBackup", std::to_string(value), kNumberLimit);
}

std::string MakeBackupFileName(const std::tm& when, const std::string& addressText)
{
    const int year = when.tm_year + 1900;
    const int month = when.tm_mon + 1;
    if (addressText.empty()) {
        return Format("SB%d%.2d%.2d_%.2d%.2d.bk", year, month, when.tm_mday, when.tm_hour, when.tm_min);
    }
    std::string address = addressText;
    size_t dot = 0;
    // Replaces at most three dots, so a.b.c.d becomes a_b_c_d.
    for (int replaced = 0; replaced < 3 && (dot = address.find('.', dot)) != std::string::npos; ++replaced) {
        address[dot] = '_';
    }
    // With tm_year 124, tm_mon 2, day 7 and 09:05 the name starts SB20240307_0905. Seconds are
    // left out, so two backups of one address within a minute get the same name.
    return Format("SB%d%.2d%.2d_%.2d%.2d_IP%s.bk", year, month, when.tm_mday, when.tm_hour, when.tm_min,
                  address.c_str());
}

std::string BackupPathFromChoice(const std::string& chosen)
{
    const size_t nameStart = chosen.rfind('/') == std::string::npos ? 0 : chosen.rfind('/') + 1;
    const size_t dot = chosen.rfind('.');
    std::string path = chosen;
    // A dot in a folder name is no extension: /data.d/run becomes /data.d/run.bk, and
    // /data/run.old becomes /data/run.bk.
    if (dot != std::string::npos && dot >= nameStart) {
        path.resize(dot);
    }
    return path + ".bk";
}

std::string BuildUpdateNote(const std::string& address, SensorIdentity sensor, SensorIdentity target,
                            int conversion, const std::tm& when)
{
    // Values other than 1 and -1 are noted as None.
    const char* direction = conversion == 1 ? "Up" : conversion == -1 ? "Down" : "None";
    return Format("Date: %d-%d-%d \r\n", when.tm_mon + 1, when.tm_mday, when.tm_year + 1900) +
           Format("Time: %d:%d \r\n", when.tm_hour, when.tm_min) + "IPAddress: " + address + " \r\n" +
           "MACAddress: " + sensor.macAddress + " \r\n" + "FirmwareVersion: " +
           sensor.firmwareVersion.GetVersionText() + " \r\n" + "TargetFirmwareVersion: " +
           target.firmwareVersion.GetVersionText() + " \r\n" + "SensorProductID: " + sensor.productId + " \r\n" +
           "Conversion: " + direction + "\r\n";
}

}  // namespace flashlane
