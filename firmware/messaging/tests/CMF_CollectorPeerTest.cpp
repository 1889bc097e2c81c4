// The collector reading frames that message_peers.py sends over a loopback
// TCP connection: the types it rebuilds, the size limit on both sides, frames
// it refuses, and a peer that goes away in the middle of a frame.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Collector.h"
#include "messaging/CMF_Event.h"
#include "messaging/CMF_Feature.h"
#include "MessagePeerSupport.h"

namespace lmsx::collector_test {

constexpr char kMarker[] = "after-the-header";
constexpr uint32_t kLargestPayload = 4999992;

// One connection from the peer playing a scenario.
class CMF_CollectorPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peer_test::pythonAvailable()) {
            GTEST_SKIP() << "python3 is missing";
        }
        ASSERT_GT(listener_.port(), 0);
    }

    void TearDown() override { disconnect(); }

    // Closes our end and waits for the peer.
    void disconnect()
    {
        if (connection_ >= 0) {
            close(connection_);
            connection_ = -1;
        }
        if (peer_) {
            EXPECT_EQ(peer_->finish(), 0) << "the peer failed";
            peer_.reset();
        }
        collector_.reset();
    }

    // Starts the peer playing the scenario, accepts its connection and reads
    // the first message from it.
    std::unique_ptr<CMF_NetMessageHeader> collectFrom(const std::string& scenario)
    {
        peer_ = std::make_unique<peer_test::PeerProcess>(peer_test::peerScript("message_peers.py") + " collector " +
                                                         std::to_string(listener_.port()) + " " + scenario);
        connection_ = peer_->started() ? listener_.acceptOne() : -1;
        if (connection_ < 0) {
            ADD_FAILURE() << "the peer did not connect";
            return nullptr;
        }
        collector_ = std::make_unique<CMF_Collector>(connection_);
        return next();
    }

    std::unique_ptr<CMF_NetMessageHeader> next()
    {
        return std::unique_ptr<CMF_NetMessageHeader>(collector_ ? collector_->ReceiveMessage(&type_) : nullptr);
    }

    CMF_Collector::ReceiveStatus status() const
    {
        return collector_ ? collector_->getReceiveStatus() : CMF_Collector::RECEIVE_SOCKET_ERROR;
    }

    peer_test::LoopbackListener listener_;
    std::unique_ptr<peer_test::PeerProcess> peer_;
    int connection_ = -1;
    std::unique_ptr<CMF_Collector> collector_;
    CMF_MessageType type_ = 0;
};

TEST_F(CMF_CollectorPeer, FeatureFrameBecomesAFeature)
{
    auto message = collectFrom("feature");
    EXPECT_EQ(type_, 26u);
    EXPECT_EQ(status(), CMF_Collector::RECEIVE_OK);
    auto* feature = dynamic_cast<CMF_Feature*>(message.get());
    ASSERT_NE(feature, nullptr);
    EXPECT_EQ(feature->getFeatureId(), 11u);
    EXPECT_EQ(feature->getXpos(), 5u);
    EXPECT_EQ(feature->getYpos(), (U_LONGLONG{0, 6}));
    EXPECT_EQ(feature->getParameter().value.i32, -1);
}

TEST_F(CMF_CollectorPeer, AnnotationFrameBecomesAnEvent)
{
    auto message = collectFrom("annotation");
    auto* event = dynamic_cast<CMF_Event*>(message.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(type_, 25u);
    EXPECT_EQ(event->getEvent(), 9u);
    EXPECT_STREQ(event->getParameter().value.str, "Score");
}

TEST_F(CMF_CollectorPeer, LargestPayloadIsAccepted)
{
    auto message = collectFrom("largest");
    auto* video = dynamic_cast<CMF_2DVideo*>(message.get());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->payloadLength, kLargestPayload);
    const CMF_Variant& imagery = video->getImagery();
    ASSERT_EQ(imagery.count, static_cast<int32_t>(kLargestPayload - 30));
    ASSERT_NE(imagery.value.bytes, nullptr);
    EXPECT_EQ(imagery.value.bytes[250], 250);
    EXPECT_EQ(imagery.value.bytes[imagery.count - 1], (imagery.count - 1) % 251);
}

// Too long a payload is refused from the header alone: the bytes after it
// are still unread. 0xFFFFFFF8 and 0xFFFFFFFF would pass a check of
// 8 + length done in 32 bits.
TEST_F(CMF_CollectorPeer, TooLongPayloadsAreRefusedBeforeTheirBytes)
{
    for (const uint32_t announced : {kLargestPayload + 1, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(announced);
        EXPECT_EQ(collectFrom("announce-" + std::to_string(announced)), nullptr);
        EXPECT_EQ(status(), CMF_Collector::RECEIVE_OK);
        char unread[sizeof kMarker - 1] = {};
        EXPECT_EQ(recv(connection_, unread, sizeof unread, MSG_WAITALL), static_cast<ssize_t>(sizeof unread));
        EXPECT_EQ(std::string(unread, sizeof unread), kMarker);
        disconnect();
    }
}

TEST_F(CMF_CollectorPeer, OtherTypesAreReadThenRefused)
{
    EXPECT_EQ(collectFrom("unknown-then-event"), nullptr);
    EXPECT_EQ(type_, 1003u);
    EXPECT_EQ(status(), CMF_Collector::RECEIVE_OK);
    auto event = next();
    EXPECT_NE(dynamic_cast<CMF_Event*>(event.get()), nullptr) << "the refused frame was read whole";
    EXPECT_EQ(type_, 25u);
}

// A count in the payload that runs past the frame is refused, not followed.
TEST_F(CMF_CollectorPeer, PayloadThatDoesNotHoldItsFieldsIsRefused)
{
    EXPECT_EQ(collectFrom("malformed"), nullptr);
    EXPECT_EQ(type_, 25u);
    EXPECT_EQ(status(), CMF_Collector::RECEIVE_OK);
    EXPECT_EQ(CMF_Event::Pool::blocksInUse(), 0u) << "the refused event went back to its pool";
}

// With every feature block taken the frame is read and dropped.
TEST_F(CMF_CollectorPeer, ExhaustedPoolDropsTheMessage)
{
    std::vector<std::unique_ptr<CMF_Feature>> held;
    for (CMF_Feature* f = new CMF_Feature; f != nullptr; f = new CMF_Feature) {
        held.emplace_back(f);
    }
    EXPECT_EQ(collectFrom("feature"), nullptr);
    EXPECT_EQ(type_, 26u);
    EXPECT_EQ(status(), CMF_Collector::RECEIVE_OK);
}

TEST_F(CMF_CollectorPeer, PeerClosingMidFrameIsReported)
{
    for (const char* scenario : {"close-mid-frame", "close-in-header"}) {
        SCOPED_TRACE(scenario);
        type_ = 7;
        EXPECT_EQ(collectFrom(scenario), nullptr);
        EXPECT_EQ(status(), CMF_Collector::RECEIVE_PEER_CLOSED);
        EXPECT_EQ(type_, 7u) << "no type is stored for an incomplete frame";
        disconnect();
    }
}

TEST(CMF_Collector, SocketErrorIsReported)
{
    CMF_Collector collector(-1);
    CMF_MessageType type = 0;
    EXPECT_EQ(collector.ReceiveMessage(&type), nullptr);
    EXPECT_EQ(collector.getReceiveStatus(), CMF_Collector::RECEIVE_SOCKET_ERROR);
}

}  // namespace lmsx::collector_test
