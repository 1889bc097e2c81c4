// Run by tests/flashlane-discovers-sensors.sh once two simulated sensors have
// booted; skipped when run on its own.
#include <arpa/inet.h>

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"
#include "ui/CSortListCtrl.h"

namespace flashlane {
namespace {

TEST(SimulatedSensorDiscoveryTest, BootedSensorsFillThePagesList)
{
    // FLASHLANE_SIM_CLIENT: our own loopback address; FLASHLANE_SIM_SENSORS: "address,MAC;address,MAC".
    const QString client = qEnvironmentVariable("FLASHLANE_SIM_CLIENT");
    const QStringList sensors = qEnvironmentVariable("FLASHLANE_SIM_SENSORS").split(';', Qt::SkipEmptyParts);
    if (client.isEmpty() || sensors.size() != 2) {
        GTEST_SKIP() << "needs two booted simulated sensors";
    }
    in_addr own{};
    ASSERT_EQ(inet_pton(AF_INET, client.toLatin1().constData(), &own), 1);
    flashlane_test::EngineTempFolder folder;
    flashlane_ui_test::ScriptedServices services;
    flashlane_ui_test::TestDiscovery discovery(DiscoverClientThreaded::kPort, ntohl(own.s_addr));
    const FlashlaneSettings settings(folder.path() + "/");
    flashlane_ui_test::PlainPage page({services, *discovery.client, settings});
    const flashlane_ui_test::StopDiscoveryFirst stop{*discovery.client};
    page.resize(640, 560);
    page.show();

    const auto bothListed = [&page, &sensors] {
        for (const QString& sensor : sensors) {
            const int row = page.FindRowByIP(sensor.section(',', 0, 0));
            if (row < 0 || page.SensorList()->RowText(row, 5) != sensor.section(',', 1, 1)) {
                return false;
            }
        }
        return true;
    };
    // The sensors' responders start late in their boot: a PC broadcasts a few times.
    for (int attempt = 0; attempt < 20 && !bothListed(); ++attempt) {
        page.StartScan();
        flashlane_ui_test::ProcessEventsUntil(bothListed, 2500);
    }
    ASSERT_TRUE(bothListed());
    // Sensors of other tests running at the same time may answer too.
    for (const QString& sensor : sensors) {
        const int row = page.FindRowByIP(sensor.section(',', 0, 0));
        EXPECT_EQ(page.SensorList()->RowText(row, 0), "Yes");
        EXPECT_FALSE(page.SensorList()->RowText(row, 4).isEmpty());
    }
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "page-with-simulated-sensors"));
}

}  // namespace
}  // namespace flashlane
