#include "sensorhw/FftCorrelator.h"

#include <algorithm>
#include <mutex>

namespace sensorhw::engine {

namespace {

// FFTW's planner and plan destruction are not thread-safe; its execution is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr unsigned kPlanning = FFTW_ESTIMATE;

}  // namespace

FftCorrelator::~FftCorrelator() { release(); }

size_t FftCorrelator::bytesFor(size_t height, size_t width)
{
    return height * width * sizeof(double) + 2 * height * (width / 2 + 1) * sizeof(fftw_complex);
}

size_t FftCorrelator::bytes() const
{
    return (real_ != nullptr ? bytesFor(height_, width_) : 0) + key_.capacity();
}

void FftCorrelator::release()
{
    forgetTemplate();
    if (real_ == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(plannerLock());
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(inverse_);
    fftw_free(real_);
    fftw_free(spectrum_);
    fftw_free(template_);
    forward_ = inverse_ = nullptr;
    real_ = nullptr;
    spectrum_ = template_ = nullptr;
}

void FftCorrelator::resize(size_t height, size_t width)
{
    if (sized(height, width)) {
        return;
    }
    release();
    height_ = height;
    width_ = width;
    const size_t complexCount = height * (width / 2 + 1);
    const std::lock_guard<std::mutex> hold(plannerLock());
    real_ = fftw_alloc_real(height * width);
    spectrum_ = fftw_alloc_complex(complexCount);
    template_ = fftw_alloc_complex(complexCount);
    const int h = static_cast<int>(height);
    const int w = static_cast<int>(width);
    forward_ = fftw_plan_dft_r2c_2d(h, w, real_, spectrum_, kPlanning);
    inverse_ = fftw_plan_dft_c2r_2d(h, w, spectrum_, real_, kPlanning);
}

bool FftCorrelator::holds(Key key) const
{
    if (!hasTemplate_) {
        return false;
    }
    size_t at = 0;
    for (const std::span<const uint8_t> piece : key) {
        if (key_.size() - at < piece.size() || !std::equal(piece.begin(), piece.end(), key_.begin() + at)) {
            return false;
        }
        at += piece.size();
    }
    return at == key_.size();
}

void FftCorrelator::forgetTemplate()
{
    hasTemplate_ = false;
    std::vector<uint8_t>().swap(key_);
}

void FftCorrelator::takeTemplate(Key key)
{
    fftw_execute(forward_);
    const double scale = 1.0 / static_cast<double>(height_ * width_);
    const size_t count = height_ * (width_ / 2 + 1);
    for (size_t k = 0; k < count; ++k) {
        template_[k][0] = spectrum_[k][0] * scale;
        template_[k][1] = -spectrum_[k][1] * scale;
    }
    forgetTemplate();
    size_t bytes = 0;
    for (const std::span<const uint8_t> piece : key) {
        bytes += piece.size();
    }
    key_.reserve(bytes);
    for (const std::span<const uint8_t> piece : key) {
        key_.insert(key_.end(), piece.begin(), piece.end());
    }
    hasTemplate_ = true;
}

void FftCorrelator::correlate()
{
    fftw_execute(forward_);
    const size_t count = height_ * (width_ / 2 + 1);
    for (size_t k = 0; k < count; ++k) {
        const double re = spectrum_[k][0] * template_[k][0] - spectrum_[k][1] * template_[k][1];
        const double im = spectrum_[k][0] * template_[k][1] + spectrum_[k][1] * template_[k][0];
        spectrum_[k][0] = re;
        spectrum_[k][1] = im;
    }
    fftw_execute(inverse_);
}

}  // namespace sensorhw::engine
