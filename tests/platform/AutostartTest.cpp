// The start-at-login entry in a temporary XDG_CONFIG_HOME: written, read back, removed,
// clean under desktop-file-validate, its Exec surviving blanks, quotes and the like.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Autostart.h"

using quillot::XdgAutostart;

namespace {

// The string escapes of a value undone.
QString UnescapeValue(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash takes the next character with it, so `\s` gives a blank and `\\` a single
        // backslash. A pair that is not one of the four named ones gives its second character, and
        // a backslash at the very end stays as it is.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u's'   ? QChar(u' ')
                         : next == u'n' ? QChar(u'\n')
                         : next == u't' ? QChar(u'\t')
                         : next == u'r' ? QChar(u'\r')
                                        : next;
        } else {
            unescaped += value[i];
        }
    }
    return unescaped;
}

// Reads an Exec value back the way the Desktop Entry rules say a launcher must: the
// string escapes of a value, then the quoting of the arguments, then %% to %.
QStringList ParseExec(const QString& value) {
    // The string escapes must go first, since the quoting was written inside them: `\\$HOME` in
    // the file is `\$HOME` after this step and `$HOME` once the quoted branch below has taken the
    // backslash off.
    const QString unescaped = UnescapeValue(value);
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Tells an argument that has begun from none at all: `""` still yields an empty argument,
    // while several blanks in a row yield nothing.
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            // A quote opens or closes without ending the argument, so `a"b c"d` is the one
            // argument `ab cd`. Only a blank outside quotes splits.
            quoted = any = true;
        } else if (c == u' ') {
            if (any) arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments << current;
    // Done after the splitting, on finished arguments. Pairs are taken from the left without
    // overlap, so `%%%%` becomes `%%`; a single `%` is kept, and a stray field code such as `%u`
    // would show up in the comparison.
    for (QString& argument : arguments) argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// Returns the first `key=` line of whatever group, with its escapes still in it, for UnescapeValue
// or ParseExec to undo. The `=` in the match keeps `Name` from finding `Name[de]=`. A file that
// cannot be opened and a key that is not there both give an empty string.
QString ReadKey(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(key + u'=')) return text.mid(key.size() + 1);
    }
    return {};
}

}  // namespace

// Exercises XdgAutostart through the files it leaves behind. init() gives every test function and
// data row its own configuration folder, so a test builds its XdgAutostart afterwards and starts
// with no entry. What setEnabled() writes is read raw with ReadKey(), taken apart with ParseExec()
// and compared with ExpectedCommand(), so the parser here stays independent of the writer.
// Validate() and gio then give the judgement of outside tools on the same file.
class AutostartTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder and
        // whatever the last test left there.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Only a path: the folder is not created here, so a test can tell whether anything was
        // written by whether it exists.
        config_ = dir_->filePath(QStringLiteral("config"));
        // Set anew before each test, which also undoes what entryLivesUnderXdgConfigHome does to
        // the variable.
        qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    }

    void entryLivesUnderXdgConfigHome() {
        XdgAutostart autostart(QStringLiteral("/opt/quillot/bin/quillot"));
        QCOMPARE(autostart.entryPath(),
                 config_ + QStringLiteral("/autostart/io.github.quillot.Quillot.desktop"));

        // Unset or relative: ~/.config (HOME pointed here too, and nothing is written).
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", dir_->path().toUtf8());
        for (const QByteArray& value : {QByteArray(), QByteArray("relative/config")}) {
            qputenv("XDG_CONFIG_HOME", value);
            XdgAutostart fallback(QStringLiteral("/x"));
            // QDir::homePath() follows HOME, so both sides of the comparison move to the temporary
            // folder together.
            QCOMPARE(fallback.entryPath(),
                     QDir::homePath() +
                         QStringLiteral("/.config/autostart/io.github.quillot.Quillot.desktop"));
        }
        // init() does not touch HOME, so it is put back here; XDG_CONFIG_HOME can stay changed.
        qputenv("HOME", home);
    }

    void onWritesAValidEntryAndOffRemovesIt() {
        XdgAutostart autostart(QStringLiteral("/opt/quillot/bin/quillot"));
        // Comes before the first write: if the entry were not inside the temporary folder, the
        // test would end here and not touch the real autostart folder of whoever runs it.
        QVERIFY(autostart.entryPath().startsWith(dir_->path()));
        QVERIFY(!autostart.isEnabled());
        // Off with no entry is no error and writes nothing.
        QVERIFY(autostart.setEnabled(false).ok);
        // Looks at the configuration folder itself and not just the entry, so even an empty folder
        // created on the way would fail.
        QVERIFY(!QFileInfo::exists(config_));

        const quillot::IoStatus on = autostart.setEnabled(true);
        QVERIFY2(on.ok, on.error.c_str());
        QVERIFY(autostart.isEnabled());
        Validate(autostart.entryPath());
        QCOMPARE(ReadKey(autostart.entryPath(), QStringLiteral("Type")),
                 QStringLiteral("Application"));
        QCOMPARE(ParseExec(ReadKey(autostart.entryPath(), QStringLiteral("Exec"))),
                 QStringList{QStringLiteral("/opt/quillot/bin/quillot")});

        // On again rewrites in place, still one entry.
        QVERIFY(autostart.setEnabled(true).ok);
        // Counts the visible files of the folder, so a second entry under another name would make
        // it 2.
        QCOMPARE(QDir(config_ + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);

        QVERIFY(autostart.setEnabled(false).ok);
        QVERIFY(!QFileInfo::exists(autostart.entryPath()));
        QVERIFY(!autostart.isEnabled());
    }

    void execKeepsAwkwardPaths_data() {
        // The column holds the path as it is on disk; the doubled backslashes and `\"` in the rows
        // are C++ escapes only.
        QTest::addColumn<QString>("path");
        QTest::newRow("blanks") << "/home/me/My Programs/quillot";
        QTest::newRow("double quote") << "/opt/say \"hi\"/quillot";
        QTest::newRow("single quote") << "/opt/it's/quillot";
        QTest::newRow("backslash") << "/opt/back\\slash/quillot";
        QTest::newRow("dollar and backtick") << "/opt/$HOME`id`/quillot";
        // Has both a lone `%` and the text `%u`, which in Exec would be a field code. It is the
        // one row for which ExpectedCommand() gives the form through sh.
        QTest::newRow("percent") << "/opt/100%/quillot %u";
        QTest::newRow("Chinese") << "/home/用户/备忘 提醒/quillot";
        QTest::newRow("shell characters") << "/opt/a;b&c|d<e>f(g)*?#~/quillot";
    }
    void execKeepsAwkwardPaths() {
        QFETCH(QString, path);
        XdgAutostart autostart(path);
        QVERIFY(autostart.setEnabled(true).ok);
        const QString exec = ReadKey(autostart.entryPath(), QStringLiteral("Exec"));
        QCOMPARE(ParseExec(exec), ExpectedCommand(path));
        // TryExec is a plain path with no arguments, so only the string escapes are undone:
        // quoting or a doubled `%` in it would fail here although Exec needs them.
        QCOMPARE(UnescapeValue(ReadKey(autostart.entryPath(), QStringLiteral("TryExec"))), path);
        QCOMPARE(ReadKey(autostart.entryPath(), QStringLiteral("Icon")),
                 QStringLiteral("io.github.quillot.Quillot"));
        Validate(autostart.entryPath());
    }

    // A real launcher (GLib's, through gio) starts the program behind the entry.
    void launcherStartsTheProgramBehindTheEntry_data() {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("quotes, dollar, backslash") << "my \"odd\" $dir\\ `x` 程序";
        QTest::newRow("percent") << "100% 完成 %u";
        // The folder really has two percent signs. Written as they are into Exec, they would reach
        // the launcher as one and name a folder that does not exist.
        QTest::newRow("percent and equals") << "a=b%%c";
    }
    void launcherStartsTheProgramBehindTheEntry() {
        QFETCH(QString, folderName);
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty()) QSKIP("gio is not installed (libglib2.0-bin)");
        const QString folder = dir_->filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/quillot");
        const QString marker = dir_->filePath(QStringLiteral("started"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes its own path and the number of its arguments, with no line end, so the marker can
        // be compared exactly: `<program>|0` means started by its full path with nothing passed.
        script.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$MARKER\"\n");
        // Closed before the launch, so that the text is on disk and no writing handle is left open
        // on a file about to be executed.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        XdgAutostart autostart(program);
        QVERIFY(autostart.setEnabled(true).ok);
        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The marker's path goes through the environment, which gio hands on to the program, so
        // the script needs no quoting of it and the entry stays free of arguments.
        environment.insert(QStringLiteral("MARKER"), marker);
        launcher.setProcessEnvironment(environment);
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(gio, {QStringLiteral("launch"), autostart.entryPath()});
        QVERIFY(launcher.waitForFinished(10000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());
        // gio may end before the program has written anything, so this is polled; it gives an
        // empty string as long as the marker cannot be opened.
        const auto startedAs = [&marker] {
            QFile started(marker);
            return started.open(QIODevice::ReadOnly) ? QString::fromUtf8(started.readAll())
                                                     : QString();
        };
        // Started as itself, with no arguments.
        QTRY_COMPARE_WITH_TIMEOUT(startedAs(), program + QStringLiteral("|0"), 10000);

        // Once the program is gone the entry does nothing: the launcher refuses it.
        QVERIFY(QFile::remove(marker));
        // The marker went first, so finding it again later could only mean a second start.
        QVERIFY(QFile::remove(program));
        launcher.start(gio, {QStringLiteral("launch"), autostart.entryPath()});
        QVERIFY(launcher.waitForFinished(10000));
        QVERIFY(launcher.exitCode() != 0);
        // A program started after all would write its marker slightly after gio ends, so it gets a
        // moment before the check.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(marker));
    }

    // "Tavrik.desktop", as earlier versions named the entry: one that starts quillot is
    // ours, reads as the setting and gives way to the new entry when the setting is saved,
    // on or off; one that starts anything else is left alone.
    void earlierEntryCountsAndIsReplaced_data() {
        // `on` is what isEnabled() says before saving and `ours` whether saving removes the file.
        // They differ for the hidden row: recognised as quillot's, yet off.
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("extraLine");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<bool>("on");
        QTest::newRow("installed") << "\"/usr/bin/quillot\"" << QString() << true << true;
        QTest::newRow("unquoted") << "/usr/bin/quillot" << QString() << true << true;
        QTest::newRow("blank in folder")
            << "\"/home/li/my apps/quillot\"" << QString() << true << true;
        // The raw string is the file's text with both layers of escaping: `\\"` is `\"` after the
        // string escapes and `"` after the quoting, so sh gets `exec "$0"` and the path
        // `/opt/100%/quillot`.
        QTest::newRow("through sh")
            << R"(sh -c "exec \\"\\$0\\"" "/opt/100%%/quillot")" << QString() << true << true;
        QTest::newRow("hidden") << "\"/usr/bin/quillot\""
                                << "Hidden=true" << true << false;
        QTest::newRow("another program") << "wine Tavrik.exe" << QString() << false << false;
        QTest::newRow("name inside another")
            << "/usr/bin/quillot-player" << QString() << false << false;
    }
    void earlierEntryCountsAndIsReplaced() {
        QFETCH(QString, exec);
        QFETCH(QString, extraLine);
        QFETCH(bool, ours);
        QFETCH(bool, on);
        for (const bool saved : {true, false}) {
            XdgAutostart autostart(QStringLiteral("/usr/bin/quillot"));
            const QString legacy = autostart.legacyEntryPath();
            QCOMPARE(QFileInfo(legacy).fileName(), QStringLiteral("Tavrik.desktop"));
            // No entry has been written yet on the first pass, so the autostart folder has to be
            // made here.
            QVERIFY(QDir().mkpath(QFileInfo(legacy).absolutePath()));
            QFile file(legacy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Both values go into one arg() call, which fills the markers in a single pass;
            // chained calls would search the inserted Exec text for markers too.
            file.write(
                QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavrik\nExec=%1\n%2\n")
                    .arg(exec, extraLine)
                    .toUtf8());
            file.close();
            QCOMPARE(autostart.isEnabled(), on);

            QVERIFY(autostart.setEnabled(saved).ok);
            QCOMPARE(autostart.isEnabled(), saved);
            QCOMPARE(QFileInfo::exists(autostart.entryPath()), saved);
            QCOMPARE(QFileInfo::exists(legacy), !ours);
            // Saving as on leaves the new entry and a foreign file survives saving, so both are
            // cleared for the second pass to start from the old file alone.
            QVERIFY(autostart.setEnabled(false).ok);
            QFile::remove(legacy);
        }
    }

    void hiddenEntryReadsAsOff() {
        XdgAutostart autostart(QStringLiteral("/x/quillot"));
        QVERIFY(autostart.setEnabled(true).ok);
        QFile file(autostart.entryPath());
        // Appended text belongs to the last group of the file, so this relies on setEnabled()
        // writing nothing after the `[Desktop Entry]` group.
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!autostart.isEnabled());
        // Hidden in another group does not count.
        QVERIFY(autostart.setEnabled(true).ok);
        // Switching on again has rewritten the file without the first Hidden line; otherwise the
        // entry would still read as off and the last check would fail.
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n[Desktop Action x]\nHidden=true\n");
        file.close();
        QVERIFY(autostart.isEnabled());
    }

    void failuresComeBackAsErrors() {
        // The autostart folder's place is taken by a file: nothing can be written there.
        QVERIFY(QDir().mkpath(config_));
        // A file in the folder's place stops the writing for any user, root included, which taking
        // permissions away would not.
        QFile blocker(config_ + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostart autostart(QStringLiteral("/x/quillot"));
        const quillot::IoStatus on = autostart.setEnabled(true);
        QVERIFY(!on.ok);
        QVERIFY(!on.error.empty());
        QVERIFY(!autostart.isEnabled());
        // Has to go before the next step, as no folder can be made beneath a file.
        QVERIFY(blocker.remove());

        // The entry's place is taken by a folder with something in it: it cannot go.
        QVERIFY(QDir().mkpath(autostart.entryPath() + QStringLiteral("/inside")));
        const quillot::IoStatus off = autostart.setEnabled(false);
        QVERIFY(!off.ok);
        QVERIFY(!off.error.empty());

        // A path that cannot stand on one line is refused, not written broken.
        XdgAutostart broken(QStringLiteral("/opt/two\nlines/quillot"));
        // Clears the folder left by the step above. Both objects share one entry path, since it
        // does not depend on the program, so the last check would otherwise find that folder.
        QVERIFY(QDir(autostart.entryPath()).removeRecursively());
        QVERIFY(!broken.setEnabled(true).ok);
        QVERIFY(!QFileInfo::exists(broken.entryPath()));
    }

private:
    // A path with `%` is expected as an argument to sh instead of as the command itself. It
    // arrives as `$0`, quoted so that blanks do not split it, and `exec` puts the program in the
    // shell's place.
    static QStringList ExpectedCommand(const QString& path) {
        if (!path.contains(u'%')) return {path};
        return {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\""), path};
    }

    // Wants no output as well as exit code 0, so a mere warning fails too. A failed check is
    // recorded against the running test but returns only from this helper, and the test goes on.
    void Validate(const QString& path) {
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(QStringLiteral("desktop-file-validate"), {path});
        // False also when the tool cannot be started, so a machine without it fails these tests,
        // where a missing gio only skips its own.
        QVERIFY2(validator.waitForFinished(10000), "desktop-file-validate (desktop-file-utils)");
        const QString output = QString::fromUtf8(validator.readAll());
        QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0 &&
                     output.trimmed().isEmpty(),
                 qPrintable(output));
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString config_;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(AutostartTest)
#include "AutostartTest.moc"
