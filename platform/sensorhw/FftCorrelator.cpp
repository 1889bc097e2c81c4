/*
 * Computes circular cross-correlation by multiplying spectra. takeTemplate() transforms the
 * template once and stores its spectrum with an identity key; holds() tells the caller whether
 * that step can be skipped, and correlate() then transforms just the image, multiplies and
 * transforms back. Both overwrite or read the workspace's buffers, so the caller must load
 * work.values() before each call.
 */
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

// Estimated plans read neither array: they are made on the workspace's and
// run, by FFTW's new-array calls, on whatever buffers it holds then, all
// from fftw_malloc and so of one alignment.
constexpr unsigned kPlanning = FFTW_ESTIMATE;

}  // namespace

FftCorrelator::FftCorrelator(size_t height, size_t width, FftWorkspace& work)
    : height_(height), width_(width), template_(fftw_alloc_complex(FftWorkspace::coefficients(height, width)))
{
    const int h = static_cast<int>(height);
    const int w = static_cast<int>(width);
    // The lock covers planning by every thread in the process, not just users of this workspace.
    const std::lock_guard<std::mutex> hold(plannerLock());
    forward_ = fftw_plan_dft_r2c_2d(h, w, work.values(), work.spectrum(), kPlanning);
    inverse_ = fftw_plan_dft_c2r_2d(h, w, work.spectrum(), work.values(), kPlanning);
}

FftCorrelator::~FftCorrelator()
{
    {
        const std::lock_guard<std::mutex> hold(plannerLock());
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(inverse_);
    }
    fftw_free(template_);
}

size_t FftCorrelator::bytesFor(size_t height, size_t width)
{
    return FftWorkspace::coefficients(height, width) * sizeof(fftw_complex);
}

size_t FftCorrelator::bytes() const { return bytesFor(height_, width_) + key_.capacity(); }

bool FftCorrelator::holds(Key key) const
{
    // An empty key would otherwise match the empty key_ of a correlator that has no template yet.
    if (!hasTemplate_) {
        return false;
    }
    size_t at = 0;
    for (const std::span<const uint8_t> piece : key) {
        // at never exceeds key_.size(), so the subtraction cannot wrap. Only the joined bytes
        // count: pieces of 3 and 5 bytes match a key stored as 4 and 4.
        if (key_.size() - at < piece.size() || !std::equal(piece.begin(), piece.end(), key_.begin() + at)) {
            return false;
        }
        at += piece.size();
    }
    return at == key_.size();
}

size_t FftCorrelator::takeTemplate(Key key, FftWorkspace& work)
{
    fftw_execute_dft_r2c(forward_, work.values(), template_);
    // FFTW does not normalize, so a forward and an inverse transform multiply by height * width;
    // for 4 x 8 the scale is 1/32. Scaling and conjugating here, the latter turning convolution
    // into correlation, spares correlate() both steps.
    const double scale = 1.0 / static_cast<double>(height_ * width_);
    const size_t count = FftWorkspace::coefficients(height_, width_);
    for (size_t k = 0; k < count; ++k) {
        template_[k][0] *= scale;
        template_[k][1] *= -scale;
    }
    size_t bytes = 0;
    for (const std::span<const uint8_t> piece : key) {
        bytes += piece.size();
    }
    key_.clear();
    size_t allocated = 0;
    if (key_.capacity() != bytes) {
        // The old buffer is freed before the new one is reserved, so the two are never held
        // together.
        std::vector<uint8_t>().swap(key_);
        key_.reserve(bytes);
        allocated = key_.capacity();
    }
    for (const std::span<const uint8_t> piece : key) {
        key_.insert(key_.end(), piece.begin(), piece.end());
    }
    hasTemplate_ = true;
    return allocated;
}

void FftCorrelator::correlate(FftWorkspace& work)
{
    fftw_complex* spectrum = work.spectrum();
    fftw_execute_dft_r2c(forward_, work.values(), spectrum);
    const size_t count = FftWorkspace::coefficients(height_, width_);
    for (size_t k = 0; k < count; ++k) {
        const double re = spectrum[k][0] * template_[k][0] - spectrum[k][1] * template_[k][1];
        const double im = spectrum[k][0] * template_[k][1] + spectrum[k][1] * template_[k][0];
        spectrum[k][0] = re;
        spectrum[k][1] = im;
    }
    // The inverse transform overwrites its input, so the spectrum is not usable afterwards.
    fftw_execute_dft_c2r(inverse_, spectrum, work.values());
}

}  // namespace sensorhw::engine
