#pragma once

// What the settings window needs from the window that opens it (the main window):
// the settings it shows, and the places its OK and its preview hand their results to.

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CalendarSync.h"
#include "core/Clock.h"
#include "core/DataFile.h"
#include "ui/SyncController.h"

namespace quillot {

class Autostart;

class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // The scheduled power-off of this run.
    virtual bool isPowerOffScheduled() const = 0;
    virtual quillot::TimeOfDay powerOffTime() const = 0;
    virtual void schedulePowerOff(bool on, quillot::TimeOfDay time) = 0;
    // The status bar's second panel: "当前设定 hh:mm自动关机", or empty.
    virtual void setPowerOffStatusText(const QString& text) = 0;

    // The eye-rest settings and picture list as they are in force now.
    virtual quillot::SysSettings eyeRestSettings() const = 0;
    virtual std::vector<std::string> savedEyeRestPictures() const = 0;
    // Called after System.ini has taken them: the new settings and list are in force.
    virtual void applyEyeRestSettings(const quillot::SysSettings& settings,
                                      const std::vector<std::string>& pictures) = 0;

    // Opens the eye-rest screen with unsaved values; returns at once.
    virtual void previewEyeRest(bool isRandom, int stayMilliseconds,
                                const std::vector<std::string>& pictures, bool isUseMusic,
                                const QString& musicPath) = 0;

    // System.ini.
    virtual const std::filesystem::path& dataFile() const = 0;
    // Start at login.
    virtual quillot::Autostart& startAtLogin() = 0;

    // The calendar sync's account in force and the password of this run.
    virtual quillot::SyncSettings syncSettings() const = 0;
    virtual QString syncPassword() const = 0;
    // Finds the calendars of an account; called on a worker thread. Empty: this
    // program has no sync.
    virtual SyncServices::Discover calendarDiscovery() const = 0;
    // Called after System.ini has taken the account: it syncs from now on (or no
    // longer, when not set up), and the password goes to the secret store.
    virtual void applySyncSettings(const quillot::SyncSettings& settings,
                                   const QString& password) = 0;
};

}  // namespace quillot
