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
    virtual bool isEnabled() const = 0;
    // On writes the entry for the executable; off removes it (no entry is no error).
    [[nodiscard]] virtual IoStatus setEnabled(bool on) = 0;
};

class XdgAutostart final : public Autostart {
public:
    // `configHome` empty: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    explicit XdgAutostart(QString executablePath, QString configHome = {});

    bool isEnabled() const override;
    [[nodiscard]] IoStatus setEnabled(bool on) override;

    QString entryPath() const;

    // The Exec value for a program path: quoted and escaped so that blanks, quotes,
    // backslashes, dollars and percent signs reach the program as they are.
    // A path holding a percent sign is started through sh (GLib refuses such a
    // program path). Empty when the path cannot be written on one line.
    static QString execValue(const QString& executablePath);
    // The whole entry file.
    static QString entryText(const QString& executablePath);

private:
    QString executablePath_;
    QString configHome_;
};

}  // namespace quillot
