// The converter's use of the camera settings file: inspection names live in
// its name slots, and it is saved after every inspection.
#include "storage/LMSXFileIO.h"
#include "updatesvc/Converter.h"

namespace lmsx {

namespace {

// How many names a save keeps, as the camera-file code has it when the
// service is loaded.
const uint32_t kNamesToSaveAtLoad = LMSXFileIO::m_numInspNamesToSave;

}  // namespace

bool Converter::loadCameraSettings()
{
    if (m_cameraFile != nullptr) {
        return true;
    }
    LMSXFileIO* cameraFile = LMSXFileIO::Instance();
    if (cameraFile->Load() != 1 || cameraFile->Save(false) != 1) {
        LMSXFileIO::DeleteInstance();
        return false;
    }
    m_cameraFile = cameraFile;
    return true;
}

void Converter::forgetCameraSettings()
{
    if (m_cameraFile != nullptr) {
        LMSXFileIO::DeleteInstance();
        m_cameraFile = nullptr;
    }
    LMSXFileIO::SetSaveInspNames(false);
    LMSXFileIO::SetNumInspNamesToSave(kNamesToSaveAtLoad);
}

bool Converter::saveCameraSettings()
{
    // Both start-up flags let a save without force write.
    CameraFileIO::m_system_init_complete_flag1 = 1;
    CameraFileIO::m_system_init_complete_flag2 = 1;
    return m_cameraFile->Save(false) == 1;
}

void Converter::saveInspectionNames(bool save) { LMSXFileIO::SetSaveInspNames(save); }

void Converter::keepInspectionNames(uint32_t count) { LMSXFileIO::SetNumInspNamesToSave(count); }

uint32_t Converter::namedInspections() { return static_cast<uint32_t>(m_cameraFile->GetNumberofInspections()); }

std::string Converter::inspectionName(int number) { return m_cameraFile->GetInspectionName(number - 1); }

bool Converter::setInspectionName(int number, const char* name)
{
    return m_cameraFile != nullptr && m_cameraFile->SetInspectionName(number, name);
}

}  // namespace lmsx
