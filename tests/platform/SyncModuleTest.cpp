// The sync library is loaded at the first discovery or calendar, not before: libcurl and
// TLS come with it. Run twice: with $QUILLOT_SYNC_MODULE naming the build's library, and
// naming one that is not there, where discovery says so and there is no calendar.

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include "platform/SyncModule.h"
#include "tests/platform/LocalHttpServer.h"

namespace quillot {

namespace {

bool Mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace

class SyncModuleTest : public QObject {
    Q_OBJECT

private slots:
    void theLibraryIsLoadedAtItsFirstUse() {
        const bool present = QFileInfo::exists(qEnvironmentVariable("QUILLOT_SYNC_MODULE"));
        for (const char* library : {"quillot-sync", "libcurl", "libcrypto"}) {
            QVERIFY2(!Mapped(library), library);
        }
        if (!present) {
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("^The sync module is not available: ")));
        }
        const std::string base =
            QStringLiteral("http://127.0.0.1:%1/").arg(testing::ClosedPort()).toStdString();
        const CalDavAccount account{base, "quillot", "password", {}};
        const CalendarDiscovery found = DiscoverCalendarsOnDemand(account);
        const auto calendar = OpenCalendarOnDemand(account, base + "cal/");
        if (present) {
            QCOMPARE(static_cast<int>(found.Error.kind),
                     static_cast<int>(RemoteError::Kind::Network));
            QVERIFY(calendar != nullptr);
            QCOMPARE(static_cast<int>(calendar->remove(calendar->hrefFor("a"), {}).kind),
                     static_cast<int>(RemoteError::Kind::Network));
            QVERIFY(Mapped("quillot-sync"));
            QVERIFY(Mapped("libcurl"));
        } else {
            QCOMPARE(static_cast<int>(found.Error.kind),
                     static_cast<int>(RemoteError::Kind::Refused));
            QVERIFY2(found.Error.detail.find("not installed") != std::string::npos,
                     found.Error.detail.c_str());
            QVERIFY(calendar == nullptr);
            QVERIFY(!Mapped("libcurl"));
        }
    }
};

}  // namespace quillot

QTEST_GUILESS_MAIN(quillot::SyncModuleTest)
#include "SyncModuleTest.moc"
