#pragma once
// What the windows' tests share: dialogs answered by the test, a discovery
// client on the test's own loopback address and port, event-loop waits with
// a bound, and screenshots into the build folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/DiscoverClientThreaded.h"
#include "engine/tests/FlashlaneTestSupport.h"
#include "messaging/DiscoverPacket.h"
#include "ui/CBasePg.h"
#include "ui/CIPAddrCtl.h"
#include "ui/FlashlaneSettings.h"
#include "ui/UiServices.h"

namespace flashlane_ui_test {

// Records every dialog and answers questions from a script (Yes when it runs out).
class ScriptedServices : public flashlane::UiServices {
public:
    void ShowNotice(QWidget*, const QString& text) override { notices.push_back(text); }
    int AskQuestion(QWidget*, const QString& heading, const QString& text) override
    {
        questions.emplace_back(heading, text);
        // A real question runs the event loop: timers fire while it waits.
        if (duringQuestion) {
            duringQuestion();
        }
        if (answers.empty()) {
            return 1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowWarning(QWidget*, const QString& caption, const QString& text) override
    {
        warnings.emplace_back(caption, text);
    }
    QString AskSaveFileName(QWidget*, const QString& title, const QString& folder, const QString& name,
                            const QString& filter) override
    {
        saveRequests.push_back({title, folder, name, filter});
        if (!saveAnswers.empty()) {
            const QString answer = saveAnswers.front();
            saveAnswers.pop_front();
            return answer;
        }
        return saveAnswer;
    }
    QString AskOpenFileName(QWidget*, const QString& title, const QString& filter) override
    {
        openRequests.push_back({title, filter});
        return openAnswer;
    }
    bool EditBackupNote(QWidget*, QString& note, bool editMode) override
    {
        noteRequests.emplace_back(note, editMode);
        if (!noteAnswer) {
            return false;
        }
        note = *noteAnswer;
        return true;
    }

    std::vector<QString> notices;
    std::vector<std::pair<QString, QString>> questions;
    std::vector<std::pair<QString, QString>> warnings;
    std::vector<std::vector<QString>> saveRequests;
    std::deque<int> answers;
    QString saveAnswer;
    std::deque<QString> saveAnswers;  // answered first, in turn; then saveAnswer
    std::vector<std::pair<QString, QString>> openRequests;
    QString openAnswer;
    std::vector<std::pair<QString, bool>> noteRequests;
    std::optional<QString> noteAnswer;  // none: the note dialog is cancelled
    std::function<void()> duringQuestion;
};

inline constexpr uint32_t kUiClientAddress = 0x7F3E0001;  // 127.62.0.1

inline uint32_t UiSensorAddress(uint8_t last)
{
    return 0x7F3E0100u | last;  // 127.62.1.last
}

inline int FreeLoopbackUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

// A discovery client that broadcasts only on the test's address and port.
struct TestDiscovery {
    explicit TestDiscovery(int discoveryPort = FreeLoopbackUdpPort(), uint32_t address = kUiClientAddress)
        : port(discoveryPort)
    {
        auto sockets = std::make_unique<flashlane::BroadcastSocket>(
            port, lmsx::DiscoverPacket::kPacketSize, std::vector<uint32_t>{address}, [](const std::string&) {});
        client = std::make_unique<flashlane::DiscoverClientThreaded>(std::move(sockets));
    }
    int port;
    std::unique_ptr<flashlane::DiscoverClientThreaded> client;
};

// A parsed sensor reply as the discovery thread hands it over.
inline lmsx::DiscoverPacket SensorReply(uint8_t macLast, uint32_t ip, const char* name, int inUse = 0,
                                        const char* product = "R8Quay", const char* version = "5.2.0")
{
    lmsx::DiscoverPacket reply(lmsx::DiscoverPacket::RPLY);
    const uint8_t mac[6] = {0x02, 0x4C, 0x4D, 0x53, 0x58, macLast};
    std::memcpy(reply.mac, mac, sizeof mac);
    reply.ip = ip;
    reply.inUse = inUse;
    std::strncpy(reply.name, name, sizeof reply.name - 1);
    std::strncpy(reply.productId, product, sizeof reply.productId - 1);
    std::strncpy(reply.version, version, sizeof reply.version - 1);
    return reply;
}

// Replies of the sensors 127.62.1.201 and 127.62.1.202, as another updater's
// scan makes every sensor answer, merged at once as the refresh timer would.
inline void DeliverOtherSensors(flashlane::CBasePg& page)
{
    page.OnDiscover(
        {SensorReply(201, UiSensorAddress(201), "Other-1"), SensorReply(202, UiSensorAddress(202), "Other-2")});
    page.OnRefreshTimer();
}

// Other sensors answering the page (DeliverOtherSensors) each time it is
// called, as another updater's scan may make them at any moment; the page's
// address field is recorded after each answer. Its Callback goes where the
// answers should arrive (a question, an operation).
class OtherSensorsAnswering {
public:
    explicit OtherSensorsAnswering(flashlane::CBasePg& page) : m_page(page) {}
    void operator()()
    {
        DeliverOtherSensors(m_page);
        fieldsSeen.push_back(m_page.AddressControl()->Text());
    }
    std::function<void()> Callback()
    {
        return [this] { (*this)(); };
    }

    std::vector<QString> fieldsSeen;

private:
    flashlane::CBasePg& m_page;
};

// Runs the event loop until done() holds; false when it did not within the bound.
// The loop sleeps until an event comes, and the beat's events bring it back
// at least every 20 ms for what changes outside it: waits of minutes on a
// sensor need no busy polling.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int boundMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer beat;
    beat.start(20);
    while (!done()) {
        if (clock.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Writes the widget's picture as <name>.png into the build's screenshot
// folder (FLASHLANE_SCREENSHOTS); false when it could not be written.
inline bool SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("FLASHLANE_SCREENSHOTS", QDir::tempPath() + "/flashlane-screenshots");
    QDir().mkpath(folder);
    return widget.grab().save(folder + "/" + name + ".png");
}

// The parts every page test needs: dialogs, discovery and a settings folder of its own.
struct PageTestBench {
    PageTestBench() : settings(folder.path() + "/") {}
    flashlane::PageContext Context() { return {services, *discovery.client, settings}; }

    flashlane_test::EngineTempFolder folder;
    ScriptedServices services;
    TestDiscovery discovery;
    flashlane::FlashlaneSettings settings;
};

// A page with nothing of its own: the base page as the pages see it.
class PlainPage : public flashlane::CBasePg {
public:
    explicit PlainPage(const flashlane::PageContext& context) : CBasePg(152, context) {}
    void ResetPage(bool rescan) override
    {
        ++resets;
        ResetToDisconnected(rescan);
    }
    void SetConnected(bool connected) override { ShowConnectionState(connected, {}); }
    void SetBusy() override { m_bBusy = 1; }
    int resets = 0;
};

// Stops the discovery thread when it goes: declared after a page of a test's
// own, it keeps results from reaching that page once the page is gone.
struct StopDiscoveryFirst {
    ~StopDiscoveryFirst() { client.Unload(); }
    flashlane::DiscoverClientThreaded& client;
};

// A page on its bench; the discovery thread stops before the page goes.
template <class Page = PlainPage>
struct PageFixture : PageTestBench {
    PageFixture() : page(Context()) {}
    ~PageFixture() { discovery.client->Unload(); }
    Page page;
};

}  // namespace flashlane_ui_test
