// Flashlane: finds sensors on the network and updates, backs up and restores them.
#include <unistd.h>

#include <QApplication>

#include <optional>
#include <string>

#include "engine/DiscoverClientThreaded.h"
#include "ui/CFlashlaneApp.h"
#include "ui/FlashlaneSettings.h"
#include "ui/UiServices.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    flashlane::DialogServices services;
    // A failed send is noticed on the discovery thread: the box opens on the interface thread.
    flashlane::DiscoverClientThreaded discovery([&services](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [&services, text] { services.ShowWarning(nullptr, "Flashlane", QString::fromStdString(text)); },
            Qt::QueuedConnection);
    });
    const flashlane::FlashlaneSettings settings;

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    std::optional<std::string> workingFolder;
    char folder[1024];
    if (getcwd(folder, sizeof folder) != nullptr) {
        workingFolder = folder;
    }

    flashlane::CFlashlaneApp flashlane(services, discovery, settings);
    flashlane.Build(commandLine, workingFolder);
    flashlane.Run();
    return 0;
}
