// Character features (50 sampled masks) and their comparison with the font.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/ocr/VessaOcr.h"

namespace lmsx {

namespace {

constexpr int kLines = 25;
constexpr int kSamples = 32;

// Bit weights of the two penalties: differences near a box edge weigh more.
constexpr uint32_t kA4 = 0xC0000003u;  // bits 0, 1, 30, 31
constexpr uint32_t kA3 = 0x3003C00Cu;  // bits 2, 3, 14..17, 28, 29
constexpr uint32_t kB32 = 0xF000000Fu;  // bits 0..3, 28..31
constexpr uint32_t kB24 = 0x0003C000u;  // bits 14..17
constexpr uint32_t kB16 = 0x000C3000u;  // bits 12, 13, 18, 19

constexpr int weightA(int bit)
{
    return ((kA4 >> bit) & 1u) != 0 ? 4 : ((kA3 >> bit) & 1u) != 0 ? 3 : 1;
}

constexpr int weightB(int bit)
{
    return ((kB32 >> bit) & 1u) != 0   ? 32
           : ((kB24 >> bit) & 1u) != 0 ? 24
           : ((kB16 >> bit) & 1u) != 0 ? 16
                                       : 4;
}

// Penalty of each byte value at each byte place of a difference word: the
// matcher's inner loop is four look-ups per penalty instead of a bit walk.
struct PenaltyTables {
    uint16_t a[4][256] = {};
    uint16_t b[4][256] = {};
    constexpr PenaltyTables()
    {
        for (int place = 0; place < 4; ++place) {
            for (int value = 0; value < 256; ++value) {
                for (int bit = 0; bit < 8; ++bit) {
                    if (((value >> bit) & 1) != 0) {
                        a[place][value] = static_cast<uint16_t>(a[place][value] + weightA(8 * place + bit));
                        b[place][value] = static_cast<uint16_t>(b[place][value] + weightB(8 * place + bit));
                    }
                }
            }
        }
    }
};

constexpr PenaltyTables kPenalties;

int penaltyA(uint32_t d)
{
    return kPenalties.a[0][d & 0xFF] + kPenalties.a[1][(d >> 8) & 0xFF] + kPenalties.a[2][(d >> 16) & 0xFF] +
           kPenalties.a[3][d >> 24];
}

int penaltyB(uint32_t d)
{
    return kPenalties.b[0][d & 0xFF] + kPenalties.b[1][(d >> 8) & 0xFF] + kPenalties.b[2][(d >> 16) & 0xFF] +
           kPenalties.b[3][d >> 24];
}

// The two penalties of a match, or the largest that are accepted.
struct PenaltyPair {
    int32_t a;
    int32_t b;
};

// The largest penalties that the confidence (1/1024 units) accepts.
PenaltyPair confidenceLimits(int32_t confidence)
{
    const int32_t q = 1024 - confidence;
    const int32_t x = 205 * q + ((205 * q) >> 4);
    return {x - (x >> 2), 66 * q - ((66 * q) >> 3)};
}

// The two penalties of a record's masks against a character's, scaled.
PenaltyPair penaltiesOf(const VessaOcrCharTag& record, const VessaOcrCharTag& character)
{
    int32_t a = 0;
    int32_t b = 0;
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        const uint32_t d = record.features[k] ^ character.features[k];
        a += penaltyA(d);
        b += penaltyB(d);
    }
    return {a * 64, 2 * b + b / 2};
}

int32_t penaltyScore(PenaltyPair p)
{
    return 1000 - ((p.a >> 7) - (p.a >> 9) - (p.a >> 11) + (p.b >> 9) - (p.b >> 12));
}

// The texts of a field string enclosed by 0x02 ... 0x03.
bool fieldHasPattern(const char* field, const char* label)
{
    const size_t labelLength = std::strlen(label);
    for (const char* at = std::strchr(field, 0x02); at != nullptr; at = std::strchr(at + 1, 0x02)) {
        const char* end = std::strchr(at + 1, 0x03);
        if (end == nullptr) {
            return false;
        }
        if (static_cast<size_t>(end - at - 1) == labelLength && std::strncmp(at + 1, label, labelLength) == 0) {
            return true;
        }
    }
    return false;
}

bool fieldHasChar(const char* field, unsigned char c)
{
    for (const char* at = field; *at != '\0'; ++at) {
        if (static_cast<unsigned char>(*at) == c) {
            return true;
        }
    }
    return false;
}

}  // namespace

void VessaOcr::Vessa_CalcXYScores_HiR5(_srect box)
{
    VessaOcrCharTag& w = settings_->working;
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    auto isInk = [&](int x, int y) {
        const int v = lImageVal(image_, x, y);
        return v >= featureLo_ && v <= featureHi_;
    };
    auto maskOf = [&](auto sample) {
        uint32_t mask = 0;
        int runStart = -1;
        for (int j = 0; j < kSamples; ++j) {
            const bool ink = sample(j);
            if (ink && runStart < 0) {
                runStart = j;
            } else if (!ink && runStart >= 0) {
                // A run is extended by one sample: bits start..end inclusive.
                for (int b = runStart; b <= j; ++b) mask |= 1u << b;
                runStart = -1;
            }
        }
        if (runStart >= 0) {
            for (int b = runStart; b < kSamples; ++b) mask |= 1u << b;
        }
        return mask;
    };
    const int sy = static_cast<int>(height * 1024 / 25.0);
    const int sx = static_cast<int>(width * 1024 / 25.0);
    for (int k = 0; k < kLines; ++k) {
        const int y = std::min(box.top + (((k + 1) * sy) >> 10), box.bottom);
        w.features[k] = maskOf([&](int j) {
            return isInk(std::min(box.left + (((j + 1) * width * 32) >> 10), box.right), y);
        });
        const int x = std::min(box.left + (((k + 1) * sx) >> 10), box.right);
        w.features[kLines + k] = maskOf([&](int j) {
            return isInk(x, std::min(box.top + (((j + 1) * height * 32) >> 10), box.bottom));
        });
    }
    w.kind = VessaOcrCharTag::KIND;
}

int VessaOcr::OcrReadString(char* out, const void* image, _srect box, int lo, int hi, int, const char* field)
{
    if (field != nullptr && static_cast<unsigned char>(field[0]) == 0x07) {
        out[0] = field[1];
        out[1] = '\0';
        bestIndex_ = -1;
        bestScore_ = penaltyA_ = penaltyB_ = 1000;
        return 1;
    }
    out[0] = '\0';
    characterFeatures(image, box, lo, hi);
    VessaOcrCharTag& w = settings_->working;
    const int result = settings_->hybrid != 0 ? Vessa_OcrAltMatchR5(&w, field) : Vessa_OcrFindMatchR5(&w, field);
    const bool forbidding = field != nullptr && static_cast<unsigned char>(field[0]) == 0xFF && field[1] == '\0';
    if (result < 0xFF) {
        out[0] = static_cast<char>(forbidding ? settings_->subChar : result);
        out[1] = '\0';
        return forbidding ? 1 : 0;
    }
    copyCharTagText(out, bestLabel_);
    return 0;
}

void VessaOcr::characterFeatures(const void* image, _srect box, int lo, int hi)
{
    VessaOcrCharTag& w = settings_->working;
    w.width = static_cast<float>(box.right - box.left + 1);
    w.height = static_cast<float>(box.bottom - box.top + 1);
    image_ = image;
    featureLo_ = lo;
    featureHi_ = hi;
    Vessa_CalcXYScores_HiR5(box);
}

int VessaOcr::applyFieldFilter(const VessaOcrFontNode* node, const char* field) const
{
    if (field == nullptr) {
        return 1;
    }
    if (node->record.isPattern != 0) {
        return fieldHasPattern(field, node->record.label) ? 1 : 0;
    }
    return fieldHasChar(field, node->record.character) ? 1 : 0;
}

static bool sizeCheckPasses(const VessaOcrCharTag& record, const VessaOcrCharTag& c, int aspectRatio)
{
    const float f = static_cast<float>(std::max(aspectRatio, 100)) * 0.01f;
    auto fits = [f](float trained, float seen) {
        return static_cast<int>(trained / f) <= static_cast<int>(seen) &&
               seen <= static_cast<float>(static_cast<int>(trained)) * f;
    };
    return fits(record.height, c.height) && fits(record.width, c.width);
}

void VessaOcr::countUsage(int index)
{
    if (index >= 0 && index < USAGE_COUNTERS) {
        usage_[index] = usage_[index] >= 0xFFFFFFFEu ? 0 : usage_[index] + 1;
    }
}

int VessaOcr::decodeGoldScore(VessaOcrCharTag* record, int result)
{
    const VessaOcrSettings& s = *settings_;
    const VessaOcrCharTag* best = nullptr;
    int index = 0;
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next, ++index) {
        if (index == bestIndex_) {
            best = &node->record;
            break;
        }
    }
    if (best == nullptr) {
        return result;
    }
    if (s.goldMode != 0) {
        for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
            const VessaOcrCharTag& g = node->record;
            if ((g.kind & VessaOcrCharTag::GOLD_BIT) == 0 || (g.isPattern != 0) != (best->isPattern != 0)) {
                continue;
            }
            const bool same = best->isPattern != 0 ? std::strcmp(g.label, best->label) == 0
                                                   : g.character == best->character;
            if (!same) {
                continue;
            }
            // The hybrid matcher scores by correlation throughout.
            if (s.altScore != 0 || s.hybrid != 0) {
                bestScore_ = Vessa_Decode(record, &g) / 4 + 750;
            } else {
                int score = 4000;
                for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
                    const uint32_t d = record->features[k] ^ g.features[k];
                    score -= 6 * std::popcount(d & kB32) + std::popcount(d & ~kB32) + 5 * std::popcount(d & kB24);
                }
                bestScore_ = score / 4;
            }
            return result;
        }
        return result;
    }
    if (s.altScore != 0) {
        bestScore_ = Vessa_Decode(record, best) / 4 + 750;
    }
    return result;
}

template <typename Accept>
int VessaOcr::walkFont(VessaOcrCharTag* record, const char* field, Accept accept)
{
    const VessaOcrSettings& s = *settings_;
    bestIndex_ = -1;
    if (s.confidence < 1) {
        bestScore_ = penaltyA_ = penaltyB_ = 0;
        return ' ';
    }
    if (dummy_.next == nullptr) {
        return s.subChar;
    }
    int result = s.subChar;
    int index = 0;
    for (VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next, ++index) {
        const VessaOcrCharTag& r = node->record;
        if (!r.matchable()) continue;
        if (field != nullptr) {
            if (field[0] == ' ') {
                return ' ';
            }
            if (applyFieldFilter(node, field) == 0) continue;
        }
        if (s.useHw != 0 && !sizeCheckPasses(r, *record, s.aspectRatio)) continue;
        const Verdict verdict = accept(r);
        if (verdict == Verdict::Skip) continue;
        bestIndex_ = index;
        if (r.isPattern != 0) {
            result = 0xFF;
            copyCharTagText(bestLabel_, r.label);
        } else {
            result = r.character;
            bestLabel_[0] = '\0';
        }
        if (verdict == Verdict::TakeAndStop) break;
    }
    if (bestIndex_ >= 0 && result != s.subChar) {
        countUsage(bestIndex_);
    }
    return result;
}

int VessaOcr::Vessa_OcrFindMatchR5(VessaOcrCharTag* record, const char* field)
{
    PenaltyPair limits = confidenceLimits(settings_->confidence);
    const int result = walkFont(record, field, [&](const VessaOcrCharTag& r) {
        const PenaltyPair p = penaltiesOf(r, *record);
        if (p.a > limits.a || p.b > limits.b) {
            return Verdict::Skip;
        }
        // A later record must be at least as good in both penalties.
        limits = p;
        penaltyA_ = p.a;
        penaltyB_ = p.b;
        bestScore_ = penaltyScore(p);
        return Verdict::Take;
    });
    return bestIndex_ >= 0 ? decodeGoldScore(record, result) : result;
}

int VessaOcr::Vessa_OcrAltMatchR5(VessaOcrCharTag* record, const char* field)
{
    int threshold = settings_->confidence;
    const bool firstWins = settings_->returnBest == 0;
    const int result = walkFont(record, field, [&](const VessaOcrCharTag& r) {
        const int score = Vessa_Decode(record, &r);
        if (score < threshold) {
            return Verdict::Skip;
        }
        threshold = score;
        bestScore_ = score / 4 + 750;
        return firstWins ? Verdict::TakeAndStop : Verdict::Take;
    });
    return bestIndex_ >= 0 && settings_->goldMode != 0 ? decodeGoldScore(record, result) : result;
}

int32_t VessaOcr::recordScore(const VessaOcrCharTag& r)
{
    const VessaOcrSettings& s = *settings_;
    const VessaOcrCharTag& w = s.working;
    if (s.confidence < 1) {
        return -1;
    }
    if (s.hybrid != 0) {
        const int score = Vessa_Decode(&w, &r);
        return score >= s.confidence ? score / 4 + 750 : -1;
    }
    const PenaltyPair limits = confidenceLimits(s.confidence);
    const PenaltyPair p = penaltiesOf(r, w);
    return p.a > limits.a || p.b > limits.b ? -1 : penaltyScore(p);
}

VessaOcr::FieldRival VessaOcr::RivalBeyondField(const void* image, int i)
{
    FieldRival rival;
    if (i < 0 || i >= MAX_POSITIONS || !fields_[i]) {
        return rival;
    }
    const char* field = fields_[i]->c_str();
    if (field[0] == ' ' || static_cast<unsigned char>(field[0]) == 0x07) {
        return rival;
    }
    const Position& p = positions_[i];
    characterFeatures(image, p.box, p.lo, p.hi);
    const VessaOcrSettings& s = *settings_;
    for (const VessaOcrFontNode* node = dummy_.next; node != nullptr; node = node->next) {
        const VessaOcrCharTag& r = node->record;
        if (!r.matchable() || (s.useHw != 0 && !sizeCheckPasses(r, s.working, s.aspectRatio))) continue;
        const int32_t score = recordScore(r);
        if (applyFieldFilter(node, field) != 0) {
            rival.allowedScore = std::max(rival.allowedScore, score);
        } else if (score > rival.rivalScore) {
            rival.rivalScore = score;
            if (r.isPattern != 0) {
                copyCharTagText(rival.rivalText, r.label);
            } else {
                rival.rivalText[0] = static_cast<char>(r.character);
                rival.rivalText[1] = '\0';
            }
        }
    }
    return rival;
}

int VessaOcr::Vessa_OcrFindBestR5(VessaOcrCharTag* record, int i)
{
    const VessaOcrSettings& s = *settings_;
    if (dummy_.next == nullptr) {
        return s.subChar;
    }
    VessaOcrFontNode* node = dummy_.next;
    for (int k = 0; k < i && node != nullptr; ++k) node = node->next;
    if (node == nullptr || i < 0) {
        bestScore_ = 0;
        return '?';
    }
    const int score = Vessa_Decode(record, &node->record);
    if (score < s.confidence) {
        bestScore_ = 0;
        return '?';
    }
    int result = node->record.isPattern != 0 ? 0xFF : node->record.character;
    copyCharTagText(bestLabel_, node->record.label);
    bestScore_ = score / 4 + 750;
    if (result != s.subChar) {
        countUsage(i);
    }
    return result;
}

int VessaOcr::Vessa_Decode(const VessaOcrCharTag* a, const VessaOcrCharTag* b)
{
    long sums[2] = {0, 0};
    int counts[2] = {0, 0};
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        const uint32_t ma = a->features[k];
        const uint32_t mb = b->features[k];
        const double meanA = 2.0 * std::popcount(ma) / 32.0;
        const double meanB = 2.0 * std::popcount(mb) / 32.0;
        double varA = 0.0;
        double varB = 0.0;
        double cov = 0.0;
        for (int j = 0; j < kSamples; ++j) {
            const double va = ((ma >> j) & 1u) != 0 ? 2.0 : 0.0;
            const double vb = ((mb >> j) & 1u) != 0 ? 2.0 : 0.0;
            varA += (va - meanA) * (va - meanA);
            varB += (vb - meanB) * (vb - meanB);
            cov += (va - meanA) * (vb - meanB);
        }
        const double d = std::sqrt(varA * varB);
        const int group = k < kLines ? 0 : 1;
        if (d > 1e-5 && cov > 1e-5) {
            sums[group] += static_cast<long>(cov / d * 1000.0);
            ++counts[group];
        } else if (d == cov) {
            sums[group] += 1000;
            ++counts[group];
        } else {
            // Uncorrelated or opposed masks count as no agreement, so that
            // they lower the score rather than drop out of it.
            sums[group] += 1;
            ++counts[group];
        }
    }
    long total = 0;
    for (int g = 0; g < 2; ++g) {
        if (counts[g] > 0) total += sums[g] / counts[g];
    }
    if (total >= 2002) {
        return 1000;
    }
    return static_cast<int>(total / 2);
}

int VessaOcr::CalcScore(const uint32_t* masksA, const uint32_t* masksB)
{
    VessaOcrCharTag a;
    VessaOcrCharTag b;
    a.height = a.width = b.height = b.width = 1.0f;
    std::memcpy(a.features, masksA, sizeof a.features);
    std::memcpy(b.features, masksB, sizeof b.features);
    return Singularity(&a, &b);
}

int VessaOcr::Singularity(const VessaOcrCharTag* a, const VessaOcrCharTag* b)
{
    if (a == nullptr || b == nullptr) {
        return -1;
    }
    int penalty = 0;
    const int dh = std::abs(static_cast<int>(a->height - b->height));
    const int H = static_cast<int>(a->height);
    if (dh >= 2) {
        if (H / 32 < dh && dh < H / 8) penalty += 10;
        if (H / 8 < dh && dh < H / 4) penalty += 50;
        if (H / 8 < dh && dh < H / 2) penalty += 85;
        if (dh > H / 2) penalty += 105;
    }
    const int dw = std::abs(static_cast<int>(a->width - b->width));
    const int W = static_cast<int>(a->width);
    if (dw >= 2) {
        if (W / 32 < dw && dw < W / 8) penalty += 10;
        if (W / 8 < dw && dw < W / 4) penalty += 35;
        if (W / 4 < dw && dw < W / 2) penalty += 70;
        if (dw > W / 2) penalty += 95;
        penalty += 95;
    }
    int n = 0;
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        n += std::popcount(a->features[k] ^ b->features[k]);
    }
    return std::min(std::max(1000 - n / 8 - n / 2 - penalty, 0), 1000);
}

}  // namespace lmsx
