#pragma once
// Records a page in each state of its operation (idle, connected, busy,
// done): which of its controls the user can use, where the sensor list and
// the status area sit, and a screenshot; then checks every state against
// the controls it should offer and the layout of the first state.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "ui/CBasePg.h"
#include "ui/CSortListCtrl.h"

namespace flashlane_ui_test {

class PageStateRecorder {
public:
    // The page's own controls by name; the base page's (refresh, connect,
    // exit, list, cancel) are added. name prefixes the screenshots.
    PageStateRecorder(flashlane::CBasePg& page, std::string name, std::map<std::string, QWidget*> controls)
        : m_page(page), m_name(std::move(name)), m_controls(std::move(controls))
    {
        const std::map<std::string, QWidget*> base{{"refresh", page.RefreshButton()},
                                                   {"connect", page.ConnectButton()},
                                                   {"exit", page.ExitButton()},
                                                   {"list", page.SensorList()},
                                                   {"cancel", page.CancelButton()}};
        m_controls.insert(base.begin(), base.end());
    }

    void Take(const std::string& state)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Shot shot;
        for (const auto& [name, control] : m_controls) {
            // A hidden control is not offered, whatever its enabled flag.
            shot.offered[name] = control->isVisible() && control->isEnabled();
        }
        shot.list = m_page.SensorList()->geometry();
        shot.status = m_page.MessageLabel()->parentWidget()->geometry();
        EXPECT_TRUE(SaveScreenshot(m_page, QString::fromStdString(m_name + "-state-" + state)));
        if (m_shots.empty()) {
            m_first = state;
        }
        m_shots[state] = shot;
    }

    // Each state was taken, offers exactly the named controls and keeps the
    // first state's layout.
    void ExpectOffered(const std::map<std::string, std::vector<std::string>>& offeredIn) const
    {
        for (const auto& [state, expected] : offeredIn) {
            SCOPED_TRACE(m_name + " " + state);
            const auto shot = m_shots.find(state);
            ASSERT_NE(shot, m_shots.end());
            for (const auto& [name, control] : m_controls) {
                const bool wanted = std::find(expected.begin(), expected.end(), name) != expected.end();
                EXPECT_EQ(shot->second.offered.at(name), wanted) << name;
            }
            EXPECT_EQ(shot->second.list, m_shots.at(m_first).list);
            EXPECT_EQ(shot->second.status, m_shots.at(m_first).status);
        }
    }

private:
    struct Shot {
        std::map<std::string, bool> offered;
        QRect list;
        QRect status;
    };
    flashlane::CBasePg& m_page;
    std::string m_name;
    std::map<std::string, QWidget*> m_controls;
    std::map<std::string, Shot> m_shots;
    std::string m_first;
};

}  // namespace flashlane_ui_test
