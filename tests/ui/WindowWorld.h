#pragma once

// What the program's windows need around them in a test: a folder for System.ini, a fixed
// clock (Monday 2030-06-10, 09:00) and fakes for the main window's services.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "mock/FakeAutostart.h"
#include "mock/FakeDesktop.h"
#include "mock/FakePowerOff.h"
#include "mock/FakeSound.h"
#include "ui/MainWindow.h"

namespace quillot::testing {

struct WindowWorld {
    QTemporaryDir folder;
    FixedClock clock{
        LocalDateTime{std::chrono::year{2030} / std::chrono::June / 10, std::chrono::hours{9}}};
    FakeDesktop desktop;
    FakePowerOff powerOff;
    FakeAutostart autostart;
    std::shared_ptr<FakeSoundLog> sound = std::make_shared<FakeSoundLog>();

    std::filesystem::path dataFile() const {
        return std::filesystem::path(folder.path().toStdString()) / "System.ini";
    }

    // System.ini with one daily reminder, due later today, named `topic`.
    void writeOneReminder(const std::string& topic) const {
        std::ofstream(dataFile(), std::ios::binary | std::ios::trunc)
            << "[SysSet]\nIsUseScene=0\nEyeSightTime=60\n[item_1]\nTopic=" << topic
            << "\nContent=" << topic
            << "\nStartDate=2030-06-10\nStartTime=23:30\nLastTime=23:30\nEndDate=2030-12-31\n"
               "EndDateFlag=0\nReleaseDate=\nIsUseAlarmSound=1\nInterval=5\nIsOnlyThisDay=0\n"
               "IsEveryDay=1\nIsEveryWeek=0\n";
    }

    // The main window on `file`, shown, on a desktop without a tray.
    std::shared_ptr<MainWindow> openMain(const std::filesystem::path& file) {
        MainWindowServices services{clock,
                                    desktop,
                                    powerOff,
                                    autostart,
                                    FakeSoundPlayerFactory(sound),
                                    [] { return false; }};
        auto window = std::make_shared<MainWindow>(file, std::move(services));
        window->show();
        return window;
    }
};

}  // namespace quillot::testing
