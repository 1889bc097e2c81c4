#include "pclink/PcIniFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "vxworks/ioLib.h"

namespace lmsx::pclink {

namespace {

constexpr int32_t kEntryField = 80;

// The request's text, or false (status 1 answered by the caller) for another tag.
bool requestText(CommsMgr& comms, std::string& text)
{
    const CMF_Variant& value = comms.param();
    if (value.tag != VT_LPSTR || value.count < 0) {
        return false;
    }
    const size_t length = value.value.str == nullptr ? 0 : strnlen(value.value.str, static_cast<size_t>(value.count));
    text.assign(value.value.str == nullptr ? "" : value.value.str, length);
    return true;
}

// Splits off the text before the next '|' (all of it when there is none).
std::string nextPart(std::string_view& rest, bool toEnd)
{
    const size_t bar = toEnd ? std::string_view::npos : rest.find('|');
    std::string part(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    return part;
}

void replyField(CommsMgr& comms, const char* value)
{
    // The field has a fixed width on the wire: a longer value is cut.
    char field[kEntryField] = {};
    std::memcpy(field, value, std::min(std::strlen(value), static_cast<size_t>(kEntryField - 1)));
    CMF_Variant variant;
    variant.tag = VT_LPSTR;
    variant.count = kEntryField;
    variant.value.str = field;
    comms.reply(variant);
}

}  // namespace

PcIniFile& PcIniFile::Instance()
{
    static PcIniFile document;
    return document;
}

void PcIniFile::forget()
{
    std::lock_guard<RecordedMutex> hold(m_lock);
    unbind();
}

void PcIniFile::unbind()
{
    m_file = INIFile();
    m_changed = false;
    m_createOnly = false;
}

void PcIniFile::load(CommsMgr& comms)
{
    std::lock_guard<RecordedMutex> hold(m_lock);
    std::string path;
    if (!requestText(comms, path) || path.empty() || path.size() > kIniPathLength) {
        comms.setStatus(CommsMgr::kWrongType);
    } else if (!m_file.LoadFile(path.c_str())) {
        // Bound to its name, the empty document would be saved over a file
        // that is there but could not be read (unreadable, a folder or a
        // device at its name): until a load succeeds, entries and saves are
        // refused. Where nothing is, the document stays bound to create it.
        struct stat st {};
        m_createOnly = volumeAccepts(path.c_str()) && ioLstat(path.c_str(), &st) != 0 && errno == ENOENT;
        if (!m_createOnly) {
            unbind();
        }
        comms.setStatus(CommsMgr::kFailed);
    } else {
        m_createOnly = false;
    }
    comms.reply();
}

void PcIniFile::save(CommsMgr& comms)
{
    std::lock_guard<RecordedMutex> hold(m_lock);
    if (m_file.IsLoaded() && !m_changed) {
        comms.reply();
        return;
    }
    if (m_createOnly ? m_file.SaveNewFile() : m_file.SaveFile()) {
        m_createOnly = false;
    } else {
        comms.setStatus(CommsMgr::kFailed);
    }
    comms.reply();
}

void PcIniFile::getEntry(CommsMgr& comms)
{
    std::lock_guard<RecordedMutex> hold(m_lock);
    std::string text;
    if (!requestText(comms, text)) {
        comms.setStatus(CommsMgr::kWrongType);
        replyField(comms, "");
        return;
    }
    if (!m_file.IsLoaded()) {
        comms.setStatus(CommsMgr::kRefused);
        replyField(comms, "");
        return;
    }
    std::string_view rest = text;
    const std::string section = nextPart(rest, false);
    const std::string key = nextPart(rest, true);
    if (section.size() > kIniPartLength || key.size() > kIniPartLength) {
        comms.setStatus(CommsMgr::kWrongType);
        replyField(comms, "");
        return;
    }
    const INIEntry* entry = m_file.GetEntry(section.c_str(), key.c_str());
    replyField(comms, entry != nullptr ? entry->GetValue() : "");
}

void PcIniFile::setEntry(CommsMgr& comms)
{
    std::lock_guard<RecordedMutex> hold(m_lock);
    std::string text;
    if (!requestText(comms, text)) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    if (!m_file.IsLoaded()) {
        comms.setStatus(CommsMgr::kRefused);
        comms.reply();
        return;
    }
    std::string_view rest = text;
    const std::string section = nextPart(rest, false);
    const std::string key = nextPart(rest, false);
    const std::string value = nextPart(rest, true);
    if (section.empty() || key.empty() || section.size() > kIniPartLength || key.size() > kIniPartLength ||
        value.size() > kIniPartLength) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    INIEntry* entry = m_file.GetEntry(section.c_str(), key.c_str());
    const bool stored = entry != nullptr ? entry->SetValue(value.c_str())
                                         : m_file.AddEntry(section.c_str(), key.c_str(), value.c_str());
    // A text the file cannot keep as given is refused rather than saved changed.
    if (!stored) {
        comms.setStatus(CommsMgr::kWrongType);
    } else {
        m_changed = true;
    }
    comms.reply();
}

}  // namespace lmsx::pclink
