// Engine object: settings, pixel access, result tables and the font list.
#include "tools/ocr/VessaOcr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "messaging/ByteOrder.h"

namespace lmsx {

namespace {

// Written into every record built from the working record; nothing reads it.
constexpr char kListNotice[] = "Mervane trained font record (R5 layout).";
static_assert(sizeof(kListNotice) - 1 == 40, "the list notice is 40 characters");

int clampTo(int value, int low, int high) { return std::min(std::max(value, low), high); }

int hueValue(double r, double g, double b)
{
    if (r == g && g == b) {
        return static_cast<int>(r);
    }
    const double num = 0.5 * ((r - g) + (r - b));
    const double den = std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
    double cosine = den > 0.0 ? num / den : 1.0;
    cosine = std::min(1.0, std::max(-1.0, cosine));
    double degrees = std::acos(cosine) * 180.0 / 3.14159265358979323846;
    if (b > g) {
        degrees = 360.0 - degrees;
    }
    return static_cast<int>(degrees * 255.0 / 360.0);
}

}  // namespace

VessaOcr::VessaOcr() : settings_(std::make_unique<VessaOcrSettings>())
{
    dummy_.record.character = '0';
    dummy_.record.kind = VessaOcrCharTag::KIND;
    ClearList();
    for (auto& position : positions_) {
        position = Position{};
    }
}

VessaOcr::~VessaOcr()
{
    DeleteOcrList();
    ClearFieldString(-1);
}

int32_t VessaOcr::lImageVal(const void* image, int32_t x, int32_t y)
{
    const int64_t index = int64_t{y} * settings_->rowWidth + x;
    if (settings_->pixelMode == -2) {
        return static_cast<const unsigned char*>(image)[index];
    }
    const uint32_t word = loadBE32(static_cast<const unsigned char*>(image) + 4 * index);
    const double r = word & 0xFF;
    const double g = (word >> 8) & 0xFF;
    const double b = (word >> 16) & 0xFF;
    int64_t value = 0;
    switch (settings_->pixelMode) {
    case -1: value = word; break;
    case 0: value = static_cast<int64_t>(0.299 * r + 0.587 * g + 0.114 * b); break;
    case 1: value = static_cast<int64_t>(r); break;
    case 2: value = static_cast<int64_t>(g); break;
    case 3: value = static_cast<int64_t>(b); break;
    case 4: value = static_cast<int64_t>(0.4124 * r + 0.3576 * g + 0.1805 * b); break;
    case 5: value = static_cast<int64_t>(0.2126 * r + 0.7151 * g + 0.0721 * b); break;
    case 6: value = static_cast<int64_t>(0.0193 * r + 0.1192 * g + 0.9505 * b); break;
    case 7: value = hueValue(r, g, b); break;
    case 8: {
        const double low = std::min({r, g, b});
        value = low == 0.0 ? 0
                           : static_cast<int64_t>(255.0 * (1.0 - 3.0 * (low / 256.0) / ((r + g + b) / 256.0)));
        break;
    }
    case 9: value = static_cast<int64_t>((r + g + b) * 0.3333333333); break;
    case 10: value = static_cast<int64_t>(0.3 * r + 0.59 * g + 0.11 * b); break;
    case 11: value = static_cast<int64_t>(0.28 * r + 0.59 * g - 0.32 * b); break;
    case 12: value = static_cast<int64_t>(-0.53 * r + 0.21 * g + 0.31 * b); break;
    case 13: value = static_cast<int64_t>(g) - static_cast<int64_t>(0.299 * r + 0.587 * g + 0.114 * b) + 105; break;
    case 14: value = static_cast<int64_t>(b) - static_cast<int64_t>(0.299 * r + 0.587 * g + 0.114 * b) + 226; break;
    case 15: value = static_cast<int64_t>(r) - static_cast<int64_t>(0.299 * r + 0.587 * g + 0.114 * b) + 179; break;
    default: value = word; break;
    }
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, 0), 255));
}

int VessaOcr::CheckTime() { return 1; }

// --- Font list ---

int VessaOcr::Vessa_pAddToOcrList(const VessaOcrCharTag* record)
{
    auto* node = new (std::nothrow) VessaOcrFontNode;
    if (node == nullptr) {
        return -1;
    }
    if (record != nullptr) {
        node->record = *record;
    } else {
        const VessaOcrCharTag& w = settings_->working;
        node->record.character = w.character;
        node->record.isPattern = w.isPattern;
        node->record.height = w.height;
        node->record.width = w.width;
        node->record.kind = w.kind;
        node->record.pieces = w.pieces;
        std::memcpy(node->record.label, w.label, sizeof w.label);
        std::memcpy(node->record.features, w.features, sizeof w.features);
        copyCharTagText(node->record.notice, kListNotice);
    }
    VessaOcrFontNode* last = &dummy_;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = node;
    node->prev = last == &dummy_ ? nullptr : last;
    return 0;
}

int VessaOcr::AddToOcrList() { return Vessa_pAddToOcrList(nullptr); }

void VessaOcr::DeleteOcrList()
{
    if (fontSetExternally_) {
        return;
    }
    VessaOcrFontNode* node = dummy_.next;
    while (node != nullptr) {
        VessaOcrFontNode* next = node->next;
        delete node;
        node = next;
    }
    dummy_.next = nullptr;
    dummy_.prev = nullptr;
}

int VessaOcr::DeleteOcrChar(VessaOcrFontNode* node)
{
    int index = 0;
    VessaOcrFontNode* walk = dummy_.next;
    while (walk != nullptr && walk != node) {
        walk = walk->next;
        ++index;
    }
    if (walk == nullptr || node == &dummy_) {
        return -2;
    }
    VessaOcrFontNode* before = node->prev != nullptr ? node->prev : &dummy_;
    before->next = node->next;
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    delete node;
    for (int j = index; j < USAGE_COUNTERS - 1; ++j) {
        usage_[j] = usage_[j + 1];
    }
    for (auto& position : positions_) {
        if (position.match == index) {
            position.match = 0;
            position.score = 0;
        }
    }
    return index + 1;
}

VessaOcrFontNode* VessaOcr::GetFirstChar() { return GetNextChar(nullptr); }

VessaOcrFontNode* VessaOcr::GetNextChar(VessaOcrFontNode* node)
{
    VessaOcrFontNode* found = nullptr;
    if (node == nullptr) {
        found = dummy_.next;
    } else {
        for (VessaOcrFontNode* walk = dummy_.next; walk != nullptr; walk = walk->next) {
            if (walk == node) {
                found = walk->next;
                break;
            }
        }
    }
    if (found != nullptr) {
        found->record.label[VessaOcrCharTag::TEXT_SIZE - 1] = '\0';
        found->record.notice[VessaOcrCharTag::TEXT_SIZE - 1] = '\0';
        current_ = VessaOcrCharTag{};
        current_.character = found->record.character;
        current_.isPattern = found->record.isPattern;
        current_.height = found->record.height;
        current_.width = found->record.width;
        std::memcpy(current_.label, found->record.label, sizeof current_.label);
        std::memcpy(current_.notice, found->record.notice, sizeof current_.notice);
    }
    return found;
}

VessaOcrFontNode* VessaOcr::GetLastChar()
{
    VessaOcrFontNode* last = dummy_.next;
    if (last == nullptr) {
        return nullptr;
    }
    VessaOcrFontNode* before = nullptr;
    while (last->next != nullptr) {
        before = last;
        last = last->next;
    }
    return before == nullptr ? GetFirstChar() : GetNextChar(before);
}

void VessaOcr::RenameChar(VessaOcrFontNode* node, unsigned char character)
{
    if (node != nullptr) {
        node->record.character = character;
    }
}

VessaOcrFontNode* VessaOcr::GetFontPtr() { return dummy_.next; }

void VessaOcr::SetFontPtr(VessaOcrFontNode* chain)
{
    dummy_.next = chain;
    fontSetExternally_ = chain != nullptr;
}

int32_t VessaOcr::GetFontSize()
{
    int32_t count = 0;
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
        ++count;
    }
    return count * static_cast<int32_t>(VessaOcrCharTag::STORED_SIZE);
}

unsigned char* VessaOcr::PackFont()
{
    const int32_t size = GetFontSize();
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 4));
    if (buffer == nullptr) {
        return nullptr;
    }
    storeBE32(buffer, static_cast<uint32_t>(size));
    unsigned char* at = buffer + 4;
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
        packCharTag(node->record, at);
        at += VessaOcrCharTag::STORED_SIZE;
    }
    return buffer;
}

void VessaOcr::UnpackFont(const unsigned char* packed, size_t packedSize)
{
    if (packed == nullptr || packedSize < 4) {
        return;
    }
    const size_t count = std::min<size_t>(loadBE32(packed), packedSize - 4);
    for (size_t offset = 0; offset + VessaOcrCharTag::STORED_SIZE <= count; offset += VessaOcrCharTag::STORED_SIZE) {
        VessaOcrCharTag record;
        unpackCharTag(packed + 4 + offset, record);
        Vessa_pAddToOcrList(&record);
    }
}

void VessaOcr::UnpackFont(const unsigned char* packed)
{
    if (packed != nullptr) {
        UnpackFont(packed, size_t{loadBE32(packed)} + 4);
    }
}

int VessaOcr::ListInfo(int i, int32_t* match, uint32_t* usage)
{
    if (i < 0) {
        return -1;
    }
    if (i < MAX_POSITIONS && match != nullptr) {
        *match = positions_[i].match;
    }
    if (i < USAGE_COUNTERS && usage != nullptr) {
        *usage = usage_[i];
    }
    return 0;
}

void VessaOcr::ClearList()
{
    for (auto& position : positions_) {
        position.match = -1;
    }
    usage_.fill(0);
}

// --- Settings ---

void VessaOcr::SetRGBAccess(int mode) { settings_->pixelMode = mode; }
void VessaOcr::SetSubChar(unsigned char c) { settings_->subChar = c; }

void VessaOcr::SetIWidth(int32_t width)
{
    settings_->rowWidth = width;
    settings_->working.width = static_cast<float>(width);
}

void VessaOcr::SetPattern(int flag) { settings_->working.isPattern = flag != 0 ? 1 : 0; }

void VessaOcr::SetAdapt(int mode, int darkInk, int bands)
{
    settings_->adaptMode = mode;
    settings_->darkInk = darkInk != 0 ? 1 : 0;
    settings_->bands = clampTo(bands, 4, 50);
}

void VessaOcr::UseAltThresh(int method) { settings_->thresholdMethod = method; }
void VessaOcr::DisableLimitCheck(int flag) { settings_->limitCheckOff = flag; }
void VessaOcr::DoBiModal(int flag) { settings_->bimodal = flag; }
void VessaOcr::SetCharDensity(int percent) { settings_->charDensity = percent; }

void VessaOcr::SetLineWidth(int n)
{
    if (n >= 1) {
        settings_->lineWidth = n;
    }
}

void VessaOcr::SetSpacing(int n) { settings_->spacing = n; }
void VessaOcr::VerticalSpace(int n) { settings_->verticalSpace = n; }
void VessaOcr::SetMinGap(int n) { settings_->minGap = std::max(n, 1); }

void VessaOcr::SetBoxSize(int minWidth, int maxWidth, int minHeight, int maxHeight)
{
    settings_->minWidth = clampTo(minWidth, 0, 9999);
    settings_->splitWide = maxWidth < 0;
    settings_->maxWidth = clampTo(std::abs(maxWidth), 1, 9999);
    settings_->minHeight = clampTo(minHeight, 0, 9999);
    settings_->maxHeight = clampTo(maxHeight, 1, 9999);
}

void VessaOcr::SetPixelRange(int32_t minPixels, int32_t maxPixels)
{
    settings_->minPixels = minPixels;
    settings_->maxPixels = maxPixels;
}

void VessaOcr::DiscardOversizeObjects(int flag) { settings_->discardOversize = flag; }
void VessaOcr::DiscardUndersizeObjects(int flag) { settings_->discardUndersize = flag; }
void VessaOcr::FlipOrigin(int flag) { settings_->flipOrigin = flag; }

void VessaOcr::OcrSetConfidence(float fraction)
{
    // 2.0 exactly is the "accept nothing" setting; anything else is at most 1.0.
    if (fraction == 2.0f) {
        settings_->confidence = 2048;
        return;
    }
    settings_->confidence = static_cast<int32_t>(std::min(fraction, 1.0f) * 1024.0f);
}

void VessaOcr::SetAspectRatio(int n) { settings_->aspectRatio = n; }
void VessaOcr::UseHW(int flag) { settings_->useHw = flag; }
void VessaOcr::SetHybrid(int flag) { settings_->hybrid = flag != 0 ? 1 : 0; }
void VessaOcr::UseAltScore(int flag) { settings_->altScore = flag; }
void VessaOcr::ReturnBestChar(int flag) { settings_->returnBest = flag; }
void VessaOcr::OCVEnable(int flag) { settings_->ocvEnable = flag; }

int VessaOcr::GetHeight() { return static_cast<int>(settings_->working.height); }
int VessaOcr::GetWidth() { return static_cast<int>(settings_->working.width); }
const VessaOcrCharTag& VessaOcr::WorkingRecord() const { return settings_->working; }

void VessaOcr::OcrStats(int i, int32_t* lo, int32_t* hi, _srect* box, int32_t* length)
{
    if (i < 0 || i >= MAX_POSITIONS) {
        return;
    }
    const Position& p = positions_[i];
    if (lo != nullptr) *lo = p.lo;
    if (hi != nullptr) *hi = p.hi;
    if (box != nullptr) *box = p.box;
    if (length != nullptr) *length = p.length;
}

int32_t VessaOcr::CharScore(int i) { return i >= 0 && i < MAX_POSITIONS ? positions_[i].score : 0; }
int32_t VessaOcr::PositionMatch(int i) { return i >= 0 && i < MAX_POSITIONS ? positions_[i].match : -1; }

int VessaOcr::AddFieldString(const char* text, int i)
{
    if (i < 0 || i >= MAX_POSITIONS) {
        return 0;
    }
    const size_t length = text != nullptr ? strnlen(text, 256) : 0;
    if (text != nullptr && (length < 1 || length > 255)) {
        return 0;
    }
    if (text == nullptr) {
        fields_[i].reset();
    } else {
        fields_[i] = std::string(text, length);
    }
    return static_cast<int>(length) * 256 + i;
}

void VessaOcr::ClearFieldString(int i)
{
    if (i < 0) {
        for (auto& field : fields_) {
            field.reset();
        }
    } else if (i < MAX_POSITIONS) {
        fields_[i].reset();
    }
}

// --- Stops ---

bool VessaOcr::stopRequested()
{
    if (!abort_ && CheckTime() == 0) {
        abort_ = true;
    }
    if (abort_) {
        markUnread();
    }
    return abort_;
}

void VessaOcr::markUnread()
{
    positions_[0].match = -1;
    positions_[0].score = 0;
    positions_[0].length = 0;
}

bool VessaOcr::tickColumn()
{
    if (abort_) {
        return true;
    }
    if (++columnTicks_ >= columnStep_) {
        columnTicks_ = 0;
        return stopRequested();
    }
    return false;
}

bool VessaOcr::tickRow()
{
    if (abort_) {
        return true;
    }
    if (++rowTicks_ >= rowStep_) {
        rowTicks_ = 0;
        return stopRequested();
    }
    return false;
}

}  // namespace lmsx
