// Training: characters and patterns into the font, multi-piece patterns and font tools.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "tools/ocr/VessaOcr.h"

namespace lmsx {

namespace {

// Turns image areas into font records and reads long patterns back from them. trainCommon settles
// the box and trainBox fills the shared working record, after which OcrTrainChar gives it a
// character or label and leaves it there. ShootAndGoTrain cuts one pattern into pieces and adds
// each to the font, and ShootAndGo cuts the new image the same way and compares piece by piece.
// Both go through segmentForPieces, which overwrites positions_, so results of an earlier read are
// lost. The rest marks, scales and draws the stored records.
constexpr char kTrainNotice29[] = "Trained on the sensor engine.";
static_assert(sizeof(kTrainNotice29) - 1 == 29, "the training notice is 29 characters");
constexpr char kPieceMarker[] = "@multi-piece@ctd:";
static_assert(sizeof(kPieceMarker) - 1 == 17, "the piece marker is 17 characters");

int trainingWidthOf(const _srect& r) { return r.right - r.left + 1; }

}  // namespace

// Size and feature levels are set before the scores are computed, the same order ShootAndGo uses
// when reading. No image is passed in, so callers set image_ first. The final assignment replaces
// the whole kind field.
void VessaOcr::trainBox(_srect box, int lo, int hi)
{
    VessaOcrCharTag& w = settings_->working;
    w.width = static_cast<float>(box.right - box.left + 1);
    w.height = static_cast<float>(box.bottom - box.top + 1);
    featureLo_ = lo;
    featureHi_ = hi;
    std::memset(w.notice, 0, sizeof w.notice);
    std::memcpy(w.notice, kTrainNotice29, sizeof kTrainNotice29);
    Vessa_CalcXYScores_HiR5(box);
    w.kind = VessaOcrCharTag::KIND;
}

int VessaOcr::trainCommon(int i, const void* image, _srect rect, int lo, int hi)
{
    image_ = image;
    // With adaptive levels and a valid index, the box and levels of that position from the last
    // read are used, and rect, lo and hi are ignored. single_ keeps columnBounds from replacing
    // those levels with band levels and must be cleared again afterwards.
    if (settings_->adaptMode != 0 && i >= 0 && i < MAX_POSITIONS) {
        const Position& p = positions_[i];
        single_ = true;
        trainBox(p.box, p.lo, p.hi);
        single_ = false;
        return 0;
    }
    // The box starts inside out, so the first extent found sets all four edges through min and
    // max.
    _srect box{9999, 0, 0, 9999};
    _srect scan = rect;
    CalcTimePoints(rect);
    readLo_ = lo;
    readHi_ = hi;
    // Joins separate extents into one box, so 10 to 20 and 24 to 30 become 10 to 30. Each scan
    // restarts right of the box, and an extent that adds nothing ends the loop, which would
    // otherwise repeat forever.
    while (scan.left <= rect.right) {
        const _srect extent = Vessa_FindCharExtent(image, scan, lo, hi);
        if (abort_ || extent.left > rect.right) break;
        const _srect before = box;
        box.left = std::min(box.left, extent.left);
        box.right = std::max(box.right, extent.right);
        box.top = std::min(box.top, extent.top);
        box.bottom = std::max(box.bottom, extent.bottom);
        if (box == before) break;
        scan.left = box.right + 1;
    }
    // Still inside out means no extent was found; the whole rectangle is trained instead.
    if (box.left > box.right) {
        box = rect;
    }
    image_ = image;
    trainBox(box, lo, hi);
    return 0;
}

int VessaOcr::OcrTrainChar(unsigned char c, int i, const void* image, _srect rect, int lo, int hi, int)
{
    trainCommon(i, image, rect, lo, hi);
    VessaOcrCharTag& w = settings_->working;
    w.character = c;
    w.isPattern = 0;
    std::memset(w.label, 0, sizeof w.label);
    return 0;
}

int VessaOcr::OcrTrainChar(const char* label, int i, const void* image, _srect rect, int lo, int hi, int)
{
    trainCommon(i, image, rect, lo, hi);
    VessaOcrCharTag& w = settings_->working;
    // Patterns carry 0xFF as their character and are told apart by label, as SetGoldChar does when
    // comparing them.
    w.character = 0xFF;
    w.isPattern = 1;
    std::memset(w.label, 0, sizeof w.label);
    copyCharTagText(w.label, label != nullptr ? label : "");
    return 0;
}

// Reads the area as separate characters and returns their number, with the box around all of them
// in unionBox. Left comes from the first position and right from the last, so the positions must
// run from left to right; top and bottom are compared across all of them.
int VessaOcr::segmentForPieces(const void* image, _srect rect, _srect* unionBox)
{
    char text[TEXT_CAPACITY] = {};
    const int32_t confidence = settings_->confidence;
    // The confidence setting is 0 for this one read and must be restored, since the settings block
    // is shared.
    settings_->confidence = 0;
    const int count = Read_Segmented(image, rect, 0, 255, text, settings_->spacing, 0, 255);
    settings_->confidence = confidence;
    _srect u{positions_[0].box.left, positions_[std::max(count - 1, 0)].box.right, positions_[0].box.bottom,
             positions_[0].box.top};
    for (int k = 0; k < count; ++k) {
        u.bottom = std::max(u.bottom, positions_[k].box.bottom);
        u.top = std::min(u.top, positions_[k].box.top);
    }
    *unionBox = u;
    return count;
}

int VessaOcr::ShootAndGoTrain(const void* image, _srect rect, const char* label)
{
    _srect u;
    const int count = segmentForPieces(image, rect, &u);
    // Nothing is trained if no character was found or if the first box fills the whole rectangle.
    if (count < 1 || positions_[0].box == rect) {
        return 0;
    }
    // One piece per full 32 columns, and at least one. A pattern 100 wide gives 3 pieces of 33,
    // and the last runs on to the right edge and is 34 wide.
    const int n = std::max(trainingWidthOf(u) / 32, 1);
    const int p = trainingWidthOf(u) / n;
    const int pieces = std::min(n, MAX_POSITIONS);
    VessaOcrCharTag& w = settings_->working;
    // The low byte carries the piece count that ShootAndGo reads back to cut its image.
    w.pieces = 0x100u | static_cast<uint32_t>(n & 0xFF);
    const int firstLo = positions_[0].lo;
    const int firstHi = positions_[0].hi;
    image_ = image;
    for (int k = 0; k < pieces; ++k) {
        const int left = u.left + k * p;
        const int right = k == pieces - 1 ? u.right : left + p - 1;
        const _srect piece{left, right, u.bottom, u.top};
        const int lo = k == 0 ? positions_[0].lo : firstLo;
        const int hi = k == 0 ? positions_[0].hi : firstHi;
        trainBox(piece, lo, hi);
        w.isPattern = 1;
        w.character = 0xFF;
        std::memset(w.label, 0, sizeof w.label);
        if (k == 0) {
            copyCharTagText(w.label, label != nullptr ? label : "");
        } else {
            std::string text(kPieceMarker);
            // The number of characters found is stored as trailing spaces, so 3 characters add 3
            // spaces to the marker. Only the first piece holds the real label.
            text.append(static_cast<size_t>(count), ' ');
            copyCharTagText(w.label, text.c_str());
        }
        // Pieces are added from left to right because ShootAndGo compares piece k with the font
        // entry k places after the first.
        AddToOcrList();
    }
    // The position now describes the whole pattern instead of its first character.
    positions_[0].box = u;
    return 1;
}

// Returns 1 whether or not a pattern matched; the outcome is in out, which holds "?" until a full
// match replaces it. The first font record alone decides how many pieces the image is cut into.
int VessaOcr::ShootAndGo(const void* image, _srect rect, char* out)
{
    std::strcpy(out, "?");
    _srect u;
    segmentForPieces(image, rect, &u);
    VessaOcrFontNode* first = dummy_.next;
    if (first == nullptr) {
        positions_[0].box = u;
        return 1;
    }
    const int n = static_cast<int>(first->record.pieces & 0xFF);
    if (n == 0) {
        return 1;
    }
    const int p = std::max(trainingWidthOf(u) / n, 1);
    for (int k = 0; k < n && k < MAX_POSITIONS; ++k) {
        const int left = u.left + k * p;
        positions_[k].box = _srect{left, k == n - 1 ? u.right : left + p - 1, u.bottom, u.top};
        // All pieces take the levels of the first character, as in training.
        if (k > 0) {
            positions_[k].lo = positions_[0].lo;
            positions_[k].hi = positions_[0].hi;
        }
    }
    image_ = image;
    int index = 0;
    // index has to stay in step with node, since it tells the matcher which font entry each piece
    // is compared with.
    for (VessaOcrFontNode* node = first; node != nullptr; node = node->next, ++index) {
        const VessaOcrFontNode* successor = node->next != nullptr ? node->next : node;
        const bool starts = node->record.isPattern != 0 && successor->record.isPattern != 0 &&
                            static_cast<int>(node->record.pieces & 0xFF) == n;
        if (!starts) continue;
        int sum = 0;
        bool passed = true;
        for (int k = 0; k < n && k < MAX_POSITIONS; ++k) {
            // The matcher reads the working record, so levels, size and scores are renewed for
            // each piece before it is called. One failed piece rejects the whole candidate.
            featureLo_ = positions_[k].lo;
            featureHi_ = positions_[k].hi;
            settings_->working.width = static_cast<float>(trainingWidthOf(positions_[k].box));
            settings_->working.height = static_cast<float>(u.bottom - u.top + 1);
            Vessa_CalcXYScores_HiR5(positions_[k].box);
            if (Vessa_OcrFindBestR5(&settings_->working, index + k) == '?') {
                passed = false;
                break;
            }
            sum += bestScore_;
        }
        if (!passed) {
            std::strcpy(out, "?");
            positions_[0].match = -1;
            positions_[0].score = 0;
            // Skips the other pieces of the rejected pattern so that none is taken for a start.
            // With 3 pieces this moves two nodes and the outer loop the third.
            for (int k = 1; k < n && node->next != nullptr; ++k, ++index) node = node->next;
            continue;
        }
        copyCharTagText(out, node->record.label);
        positions_[0].match = 0;
        // The pattern's score is the average of its pieces: 900, 950 and 1000 give 950.
        positions_[0].score = sum / n;
        break;
    }
    positions_[0].box = u;
    return 1;
}

// Without a record this only stores the gold mode. Otherwise the mark is first cleared from every
// font record with the same label or character and then set on the given one if flag is 1; the
// reverse order could erase the new mark.
int VessaOcr::SetGoldChar(VessaOcrCharTag* record, int flag)
{
    if (record == nullptr) {
        settings_->goldMode = flag;
        return settings_->goldMode;
    }
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
        VessaOcrCharTag& r = node->record;
        const bool same = record->isPattern != 0 ? (r.isPattern != 0 && std::strcmp(r.label, record->label) == 0)
                                                 : (r.isPattern == 0 && r.character == record->character);
        if (same) {
            r.kind &= ~VessaOcrCharTag::GOLD_BIT;
        }
    }
    if (flag == 1) {
        record->kind |= VessaOcrCharTag::GOLD_BIT;
    }
    return settings_->goldMode;
}

// Rounds to whole sizes, so a height of 25 times 1.5 becomes 38. The feature bits stay as they
// are.
void VessaOcr::Resize(float factor)
{
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
        node->record.height = static_cast<float>(static_cast<int>(node->record.height * factor + 0.5f));
        node->record.width = static_cast<float>(static_cast<int>(node->record.width * factor + 0.5f));
    }
}

// Draws the feature bits of record i, or of the last record if i is too large. The buffer must
// hold width times height pixels after scaling; with fit, a record 50 high and 40 wide is drawn 25
// high and 20 wide. A record of another kind leaves the buffer untouched.
void VessaOcr::MakeHiResImageR5(int i, uint32_t* pixels, int fit)
{
    if (i < 0 || dummy_.next == nullptr) {
        return;
    }
    VessaOcrFontNode* node = dummy_.next;
    for (int k = 0; k < i && node->next != nullptr; ++k) node = node->next;
    const VessaOcrCharTag& r = node->record;
    if (r.kind != VessaOcrCharTag::KIND) {
        return;
    }
    double scale = 1.0;
    if (fit != 0 && r.height > 0.0f) {
        scale = 25.0 / r.height;
    }
    const int width = std::max(static_cast<int>(r.width * scale), 1);
    const int height = std::max(static_cast<int>(r.height * scale), 1);
    constexpr uint32_t kUntouched = 0xFFFFFF;
    constexpr uint32_t kInk = 0xAF4060;
    std::fill(pixels, pixels + static_cast<size_t>(width) * height, kUntouched);
    const double sampleW = width / 32.0;
    const double sampleH = height / 32.0;
    for (int k = 0; k < 25; ++k) {
        // The last line would fall one past the edge, hence the limit: at height 25, k = 24 gives
        // 25 and is drawn on row 24.
        const int y = std::min(static_cast<int>((k + 1) * height / 25.0), height - 1);
        const int x = std::min(static_cast<int>((k + 1) * width / 25.0), width - 1);
        for (int j = 0; j < 32; ++j) {
            // Words 0 to 24 hold rows and 25 to 49 columns, with 32 bits along each line. At width
            // 64 a bit spans 2 pixels, so bit 0 is centred on 2 and paints 1 to 3.
            if ((r.features[k] >> j) & 1u) {
                const double centre = (j + 1) * sampleW;
                for (int px = static_cast<int>(centre - sampleW / 2); px <= static_cast<int>(centre + sampleW / 2); ++px) {
                    if (px >= 0 && px < width) pixels[static_cast<size_t>(y) * width + px] = kInk;
                }
            }
            if ((r.features[25 + k] >> j) & 1u) {
                const double centre = (j + 1) * sampleH;
                for (int py = static_cast<int>(centre - sampleH / 2); py <= static_cast<int>(centre + sampleH / 2); ++py) {
                    if (py >= 0 && py < height) pixels[static_cast<size_t>(py) * width + x] = kInk;
                }
            }
        }
    }
}

// Works in whole numbers with the root scaled by 32 and the value by 1024, which is 32 squared.
// For a = 100 and a guess of 20, h starts at 640, is too large, halves to 320 and returns 10. A
// guess whose square is already within the tolerance comes back unchanged, and zero or negative
// input gives -1.
double VessaOcr::BisectionSqrt(double a, double guess)
{
    const long long g = static_cast<long long>(a * 1024.0);
    long long h = static_cast<long long>(guess * 32.0);
    if (g <= 0) {
        return -1.0;
    }
    // Below 1024 the root is under 32, which is 1024 when scaled, so that bound is always high
    // enough.
    long long upper = a < 1024.0 ? 1024 : g / 2;
    long long lower = 0;
    for (int guard = 0; guard < 128 && (h * h < g - 9182 || h * h > g + 9182); ++guard) {
        if (h * h > g) {
            upper = h;
        } else {
            lower = h;
        }
        h = (lower + upper) / 2;
    }
    return h / 32.0;
}

}  // namespace lmsx
