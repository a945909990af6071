#pragma once

// Starting the program when the user logs in: an XDG autostart entry named after the
// program's desktop id, io.github.quillot.Quillot.desktop, in $XDG_CONFIG_HOME/autostart
// (by default ~/.config/autostart). Its TryExec names the program, so that the entry does
// nothing once the program is removed. Earlier versions wrote "Tavrik.desktop": one of
// ours counts as on and gives way to the new entry when the setting is saved.

#include <QString>

#include "core/IniFile.h"

namespace quillot {

class Autostart {
public:
    virtual ~Autostart() = default;
    // On when the entry (or an earlier version's entry) exists and is not hidden.
    virtual bool isEnabled() const = 0;
    // On writes the entry for the executable; off removes it (no entry is no error).
    // Either way an earlier version's entry goes.
    [[nodiscard]] virtual IoStatus setEnabled(bool on) = 0;
};

class XdgAutostart final : public Autostart {
public:
    // `configHome` empty: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    explicit XdgAutostart(QString executablePath, QString configHome = {});

    bool isEnabled() const override;
    [[nodiscard]] IoStatus setEnabled(bool on) override;

    QString entryPath() const;
    // Where earlier versions kept their entry: "Tavrik.desktop" beside the current one.
    QString legacyEntryPath() const;

    // The Exec value for a program path: quoted and escaped so that blanks, quotes,
    // backslashes, dollars and percent signs reach the program as they are.
    // A path holding a percent sign is started through sh (GLib refuses such a
    // program path). Empty when the path cannot be written on one line.
    static QString execValue(const QString& executablePath);
    // The TryExec value for a program path: the path with the string escapes of a value.
    static QString tryExecValue(const QString& executablePath);
    // The whole entry file.
    static QString entryText(const QString& executablePath);

private:
    [[nodiscard]] IoStatus writeEntry();

    QString executablePath_;
    QString configHome_;
};

}  // namespace quillot
