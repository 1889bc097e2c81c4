// The steps that prepare a sensor for restored inspections and configuration
// and install them.
#include <cstdio>
#include <string>

#include "engine/FWProgrammer.h"

namespace flashlane {

namespace {

constexpr int kOperationStop = 3;
const std::string kValueZero = "value = 0 = 0x0";

}  // namespace

bool FWProgrammer::StopInspection()
{
    constexpr int total = 4;
    std::string reply;
    ReportStatus(kOperationStop, Phase::Start, "Attempt Stopping Running Inspection", 0, total);
    ReportStatus(kOperationStop, Phase::Progress, "Check Command Availability", 1, total);
    if (!ShellExchange("lkup \"stop_inspection\"\n", "stop_inspection ", 5000, reply)) {
        ReportStatus(kOperationStop, Phase::Failure, "(Stop Inspection Lookup Failed)", 0, total);
        m_errorCode = 306;
        return false;
    }
    ReportStatus(kOperationStop, Phase::Progress, "Requested Command Available", 1, total);
    ReportStatus(kOperationStop, Phase::Progress, "Attempting to Stop Running Inspection", 1, total);
    if (!ShellExchange("stop_inspection\n", kValueZero, 60000, reply)) {
        ReportStatus(kOperationStop, Phase::Failure, "Running Inspection cannot be stopped", 0, total);
        return false;
    }
    ReportStatus(kOperationStop, Phase::Done, "Running Inspection Stopped Successfully", total, total);
    return true;
}

std::string FWProgrammer::ContainerPath(int32_t number)
{
    if (number == 0) {
        return "/RamDisk0/Inspect.tcl";
    }
    char path[64];
    std::snprintf(path, sizeof path, "/Tffs0/InspRoot/Insp0%03d.ins", static_cast<int>(number));
    return path;
}

std::string FWProgrammer::FolderOf(const std::string& path)
{
    const size_t last = path.rfind('\\');
    return last == std::string::npos ? "" : path.substr(0, last + 1);
}

std::string FWProgrammer::FileNameOf(const std::string& path)
{
    const size_t last = path.rfind('\\');
    return last == std::string::npos ? path : path.substr(last);
}

}  // namespace flashlane
