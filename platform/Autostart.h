#pragma once

// Starting the program when the user logs in: an XDG autostart entry
// "Tavrik.desktop" in $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart).

#include <QString>

#include "core/IniFile.h"

namespace quillot {

class Autostart {
public:
    virtual ~Autostart() = default;
    // On when the entry exists and is not hidden.
    virtual bool IsEnabled() const = 0;
    // On writes the entry for the executable; off removes it (no entry is no error).
    [[nodiscard]] virtual IoStatus SetEnabled(bool on) = 0;
};

class XdgAutostart final : public Autostart {
public:
    // `configHome` empty: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    explicit XdgAutostart(QString executablePath, QString configHome = {});

    bool IsEnabled() const override;
    [[nodiscard]] IoStatus SetEnabled(bool on) override;

    QString EntryPath() const;

    // The Exec value for a program path: quoted and escaped so that blanks, quotes,
    // backslashes, dollars and percent signs reach the program as they are.
    // A path holding a percent sign is started through sh (GLib refuses such a
    // program path). Empty when the path cannot be written on one line.
    static QString ExecValue(const QString& executablePath);
    // The whole entry file.
    static QString EntryText(const QString& executablePath);

private:
    QString executablePath_;
    QString configHome_;
};

}  // namespace quillot
