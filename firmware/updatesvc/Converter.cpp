// The converter's object, its run frame and the configuration file it writes.
#include "updatesvc/Converter.h"

#include <sys/stat.h>

#include <cstdio>

#include "board/AtomicFile.h"
#include "vxworks/ioLib.h"

namespace lmsx {

// Frames a conversion run: startRun clears the counts, secures the folder, marks the run as
// running and loads the camera settings, and endRun records the outcome. Neither takes a lock; the
// conversion calling them holds m_run throughout, which is also what makes Reset wait.
Converter* Converter::m_Converter = nullptr;
std::atomic<int32_t> Converter::convertStatus{CONVERSION_NOT_RUN};

namespace {

RecordedMutex& instanceLock()
{
    static RecordedMutex lock;
    return lock;
}

bool configFolderReady()
{
    struct stat info {};
    if (ioStat(Converter::CONFIG_DIR, &info) == 0) {
        // A plain file under the folder's name counts as failure, since nothing can be created
        // inside it.
        return S_ISDIR(info.st_mode);
    }
    return ioMkdir(Converter::CONFIG_DIR) == 0;
}

}  // namespace

Converter* Converter::Instance()
{
    std::lock_guard<RecordedMutex> lock(instanceLock());
    if (m_Converter == nullptr) {
        m_Converter = new Converter();
    }
    return m_Converter;
}

void Converter::Reset()
{
    Converter* converter = Instance();
    std::lock_guard<RecordedMutex> run(converter->m_run);
    converter->forgetCameraSettings();
    converter->m_total = 0;
    converter->m_converted = 0;
    convertStatus = CONVERSION_NOT_RUN;
}

bool Converter::startRun(const char* type)
{
    m_total = 0;
    m_converted = 0;
    if (!configFolderReady()) {
        // Without the folder no file can be written, so endRun is bypassed and only the status in
        // memory tells the outcome.
        convertStatus = CONVERSION_CONFIG_DIR_FAILED;
        return false;
    }
    convertStatus = CONVERSION_RUNNING;
    writeConfigFile(type, CONVERSION_RUNNING);
    if (!loadCameraSettings()) {
        endRun(CONVERSION_CAMERA_FILE_FAILED, type);
        return false;
    }
    return true;
}

void Converter::endRun(int32_t status, const char* type)
{
    // The file first: whoever polls the status and sees the run ended reads
    // the file as it stays.
    writeConfigFile(type, status);
    convertStatus = status;
}

bool Converter::writeConfigFile(const char* type, int32_t status)
{
    char text[96];
    // With a three-letter type and a one-digit status the text takes 56 characters, well within
    // the buffer.
    std::snprintf(text, sizeof text, "[InspectionFormat]\ntype=%s\n[ConversionStatus]\nstatus=%d\n", type,
                  static_cast<int>(status));
    return writeFileAtomically(CONFIG_FILE, text);
}

}  // namespace lmsx
