// The image channel's throughput on loopback beside a plain send of the
// same bytes, and the playback link's decode of an uploaded BMP beside
// cv::imdecode.
//
// Image channel: BM_ImageChannel_Ours is the channel task (comm port SIP1
// over TCP) sending each image offered in the transfer buffer, the 66-byte
// message head then the pixels, to a PC that reads the whole message;
// BM_ImageChannel_Send is a thread that sends the same head and pixels with
// two send() calls on a connected loopback TCP socket (no delay, the
// kernel's send buffer), released per image the same way. The case
// ImageChannelPortSettings has the plain sender use the channel port's
// settings instead: a 29,200-byte send buffer and pieces of at most 5,120
// bytes per send(). The readers check the messages against the bytes of the
// message layout.
//
// Playback decode: BM_PlaybackDecode_Ours decodes an upload as the playback
// link does (the image message unmarshalled, its BMP file read into a grey
// image); BM_PlaybackDecode_OpenCV decodes the same BMP bytes, found inside
// the message, with cv::imdecode.
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "BenchCamera.h"
#include "BenchImages.h"
#include "BenchSockets.h"
#include "acquisition/VideoBufAccess.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_2DVideo.h"
#include "pclink/BackXfer.h"
#include "pclink/PlaybackFrame.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/tests/FreeTcpPort.h"
#include "storage/LMSXFileIO.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/semLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr uint32_t kImageType = 29;
constexpr uint32_t kKeepAliveType = 1166;
constexpr uint32_t kHeadBytes = 66;
constexpr int32_t kFrameNumber = 77;

void channelSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 1024});
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->MinTime(kMinSecondsPerRepetition);
    b->UseRealTime();
}

// The image message's head, packed from its layout: header, Xpos, Ypos
// (tag 40, 64-bit), Xdim, Ydim, Parameter (tag 0x2013, six words), then the
// Imagery tag and count; the pixels follow.
std::vector<uint8_t> headOf(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> head(kHeadBytes, 0);
    uint8_t* at = head.data();
    const uint32_t pixels = width * height;
    storeBE32(at, kImageType);
    storeBE32(at + 4, 58 + pixels);
    storeBE16(at + 12, 40);
    storeBE32(at + 22, width);
    storeBE32(at + 26, height);
    storeBE16(at + 30, 0x2013);
    const uint32_t parameters[] = {kFrameNumber, 0, 0, 0, width - 1, height - 1};
    storeBE32(at + 32, 6);
    for (int i = 0; i < 6; ++i) {
        storeBE32(at + 36 + 4 * i, parameters[i]);
    }
    storeBE16(at + 60, 0x2011);
    storeBE32(at + 62, pixels);
    return head;
}

// How the plain sender's socket is set up and what one send() takes.
struct SendSettings {
    int sendBuffer = 0;  // 0: the kernel's
    size_t piece = 0;    // 0: the whole part in one send()
};

constexpr SendSettings kPlainSend{};
// The channel's port: 20 segments of 1460 bytes, 5120 bytes per send.
constexpr SendSettings kPortSettings{20 * 1460, 5120};

// Reads the next image message into message (head and pixels), skipping
// keep-alives that the channel sends while it has no image.
bool readImage(int fd, std::vector<uint8_t>& message)
{
    for (;;) {
        if (!readExactly(fd, message.data(), 8)) {
            return false;
        }
        if (loadBE32(message.data()) != kKeepAliveType) {
            return readExactly(fd, message.data() + 8, message.size() - 8);
        }
    }
}

// The channel task over SIP1 on a free port, its transfer buffer holding
// the frame's pixels, and the PC's connection. Made once: the channel lives
// for the process, as on the sensor.
class ChannelRig {
public:
    static ChannelRig& instance()
    {
        static ChannelRig rig;
        return rig;
    }

    bool ready() const { return pc_ >= 0; }

    // Offers width x height pixels and reads the message they go out in.
    bool transfer(int32_t width, int32_t height, std::vector<uint8_t>& message)
    {
        VideoBuf* buffers = videoBufInstance();
        buffers->SetXferBufWidth(width);
        buffers->SetXferBufHeight(height);
        buffers->SetXferBufFov({0, 0, width - 1, height - 1});
        buffers->transferReady().Give();
        return readImage(pc_, message);
    }

    void fill(const std::vector<unsigned char>& pixels)
    {
        std::memcpy(videoBufInstance()->getXferImagePointer(), pixels.data(), pixels.size());
    }

private:
    ChannelRig()
    {
        bringUpEngineCamera(FILLFACTORY_CMOS_1280_1024_IMAGER);
        // A port the comm port accepts: one past 49152 would be replaced
        // (with a warning on the console) and the PC would knock in vain.
        const int port = test::freeTcpPort();
        TY_FILEIO_IP_PORT_CONFIG config{FILEIO_PSEUDO_SERVER, FILEIO_TCP_IP, 0x7F000001, 0xFF000000,
                                        static_cast<uint32_t>(port)};
        if (!LMSXFileIO::Instance()->set_ip_comm_port_config(FILEIO_SIP1, &config) ||
            CommPortHandler::Instance()->initialize_port(SIP1) != 0) {
            return;
        }
        VideoBuf* buffers = videoBufInstance();
        buffers->SetXferBufFrameNumber(kFrameNumber);
        buffers->SetXferBufDecimationLevel(0);
        channel_ = std::make_unique<BackXfer>();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        const bool started = channel_->Initialize(startup) && semTake(startup, 60 * 20) == OK;
        semDelete(startup);
        if (started) {
            pc_ = connectTo(port);
        }
    }

    ~ChannelRig()
    {
        if (pc_ >= 0) {
            close(pc_);
        }
        channel_.reset();
    }

    TempDataRoot root_;
    std::unique_ptr<BackXfer> channel_;
    int pc_ = -1;
};

// A plain sender on a connected loopback TCP pair: one thread that sends
// head and pixels each time it is released.
class PlainSender {
public:
    PlainSender(std::vector<uint8_t> head, const std::vector<unsigned char>& pixels, SendSettings settings)
        : head_(std::move(head)), pixels_(pixels), settings_(settings)
    {
        int port = 0;
        const int listener = listenLoopback(port);
        if (listener < 0) {
            return;
        }
        // On the listening socket, as the channel's port sets it: the
        // accepted connection takes it over.
        if (settings_.sendBuffer > 0) {
            setsockopt(listener, SOL_SOCKET, SO_SNDBUF, &settings_.sendBuffer, sizeof settings_.sendBuffer);
        }
        reader_ = connectTo(port);
        sender_ = accept(listener, nullptr, nullptr);
        close(listener);
        const int one = 1;
        setsockopt(sender_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        thread_ = std::thread([this] { run(); });
    }
    ~PlainSender()
    {
        stop_ = true;
        go_.release();
        if (thread_.joinable()) {
            thread_.join();
        }
        close(sender_);
        close(reader_);
    }

    bool ready() const { return reader_ >= 0 && sender_ >= 0; }

    bool transfer(std::vector<uint8_t>& message)
    {
        go_.release();
        return readImage(reader_, message);
    }

private:
    void run()
    {
        for (;;) {
            go_.acquire();
            if (stop_) {
                return;
            }
            if (!sendAll(head_.data(), head_.size()) || !sendAll(pixels_.data(), pixels_.size())) {
                return;
            }
        }
    }

    bool sendAll(const uint8_t* bytes, size_t count)
    {
        const size_t piece = settings_.piece > 0 ? settings_.piece : count;
        for (size_t done = 0; done < count;) {
            const ssize_t sent = send(sender_, bytes + done, std::min(piece, count - done), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    std::vector<uint8_t> head_;
    const std::vector<unsigned char>& pixels_;
    SendSettings settings_;
    int reader_ = -1;
    int sender_ = -1;
    std::binary_semaphore go_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// "" when the message is the layout's head followed by the frame's pixels.
std::string wrongMessage(const std::vector<uint8_t>& message, const std::vector<uint8_t>& head,
                         const std::vector<unsigned char>& pixels)
{
    if (std::memcmp(message.data(), head.data(), head.size()) != 0) {
        return "the message head differs from its layout";
    }
    if (std::memcmp(message.data() + head.size(), pixels.data(), pixels.size()) != 0) {
        return "the pixels differ from the frame's";
    }
    return "";
}

template <class Transfer>
void timeTransfers(benchmark::State& state, const Frame& frame, Transfer transfer)
{
    const std::vector<uint8_t> head = headOf(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height));
    std::vector<uint8_t> message(head.size() + frame.bytes.size());
    if (!transfer(message)) {
        state.SkipWithError("the transfer broke off");
        return;
    }
    const std::string wrong = wrongMessage(message, head, frame.bytes);
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    for (auto _ : state) {
        if (!transfer(message)) {
            state.SkipWithError("the transfer broke off");
            return;
        }
    }
    const std::string after = wrongMessage(message, head, frame.bytes);
    if (!after.empty()) {
        state.SkipWithError(after.c_str());
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
}

void timeChannel(benchmark::State& state)
{
    const Frame frame(state, 1);
    ChannelRig& rig = ChannelRig::instance();
    if (!rig.ready()) {
        state.SkipWithError("the image channel did not come up");
        return;
    }
    rig.fill(frame.bytes);
    timeTransfers(state, frame,
                  [&](std::vector<uint8_t>& message) { return rig.transfer(frame.width, frame.height, message); });
}

void timePlainSend(benchmark::State& state, SendSettings settings)
{
    const Frame frame(state, 1);
    PlainSender sender(headOf(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height)), frame.bytes,
                       settings);
    if (!sender.ready()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    timeTransfers(state, frame, [&](std::vector<uint8_t>& message) { return sender.transfer(message); });
}

void BM_ImageChannel_Ours(benchmark::State& state) { timeChannel(state); }
BENCHMARK(BM_ImageChannel_Ours)->Apply(channelSizes);
void BM_ImageChannel_Send(benchmark::State& state) { timePlainSend(state, kPlainSend); }
BENCHMARK(BM_ImageChannel_Send)->Apply(channelSizes);
void BM_ImageChannelPortSettings_Ours(benchmark::State& state) { timeChannel(state); }
BENCHMARK(BM_ImageChannelPortSettings_Ours)->Apply(channelSizes);
void BM_ImageChannelPortSettings_Send(benchmark::State& state) { timePlainSend(state, kPortSettings); }
BENCHMARK(BM_ImageChannelPortSettings_Send)->Apply(channelSizes);

// An upload of the frame as a grey BMP file (OpenCV's encoder) inside an
// image message; both sides decode it to the frame's pixels.
class PlaybackDecode {
public:
    explicit PlaybackDecode(const benchmark::State& state) : frame_(state, 1), source_(frame_.mat(CV_8UC1))
    {
        std::vector<uchar> bmp;
        cv::imencode(".bmp", source_, bmp);
        uint32_t fov[6] = {0, 0, 0, 0, static_cast<uint32_t>(frame_.width - 1), static_cast<uint32_t>(frame_.height - 1)};
        CMF_Variant parameter;
        parameter.tag = VT_ARRAY_UI4;
        parameter.count = 6;
        parameter.value.u32s = fov;
        CMF_Variant imagery;
        imagery.tag = VT_ARRAY_UI1;
        imagery.count = static_cast<int32_t>(bmp.size());
        imagery.value.bytes = bmp.data();
        CMF_2DVideo video(0, U_LONGLONG{}, static_cast<uint32_t>(frame_.width), static_cast<uint32_t>(frame_.height),
                          imagery, parameter);
        const std::unique_ptr<uint8_t[]> bytes(video.toNet());
        upload_.assign(bytes.get(), bytes.get() + video.getMarshalSize());
        // The BMP file is the message's last bytes.
        bmpInUpload_ = cv::Mat(1, static_cast<int>(bmp.size()), CV_8UC1, upload_.data() + upload_.size() - bmp.size());
    }

    static const char* label() { return "ours also unmarshals the image message (one copy of the file)"; }

    void ours() { decoded_ = decodePlaybackUpload(upload_.data(), static_cast<uint32_t>(upload_.size()), image_); }
    void opencv() { cv::imdecode(bmpInUpload_, cv::IMREAD_GRAYSCALE, &theirs_); }

    std::string mismatch() const
    {
        if (decoded_ != 0 || image_.width != frame_.width || image_.height != frame_.height ||
            theirs_.size() != source_.size()) {
            return "a side did not decode the upload";
        }
        const std::string oursDiffer = differsBeyond("our decoded pixels", viewOf(image_, CV_8UC1), source_, 0);
        return oursDiffer.empty() ? differsBeyond("OpenCV's decoded pixels", theirs_, source_, 0) : oursDiffer;
    }

private:
    Frame frame_;
    const cv::Mat source_;
    std::vector<uint8_t> upload_;
    cv::Mat bmpInUpload_;
    Image<unsigned char> image_;
    cv::Mat theirs_;
    int32_t decoded_ = -1;
};

void decodeSizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1280, 1024}); }

[[maybe_unused]] const bool playbackDecode = registerCase<PlaybackDecode>("PlaybackDecode", decodeSizes);

}  // namespace
}  // namespace lmsx::bench
