// A program whose lookup module is missing goes on without it: no online and no offline
// answer, the service's failure reported as for any failed service, the missing module
// said once in the log, and nothing asked of the network.

#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "LocalHttpServer.h"
#include "platform/LookupModule.h"
#include "platform/MobileLookupService.h"

using namespace quillot;
using namespace quillot::testing;
using namespace Qt::StringLiterals;

class LookupModuleMissingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // Before the first lookup, which looks for the module once for the whole run.
        QVERIFY(scratch_.isValid());
        qputenv("QUILLOT_LOOKUP_MODULE",
                QFile::encodeName(scratch_.filePath(QString::fromLatin1(kLookupModuleLibrary))));
        for (const QString& candidate : LookupModuleCandidates()) {
            QVERIFY2(!QFileInfo::exists(candidate), qPrintable(candidate));
        }
    }

    void lookupsGoOnWithoutTheModule() {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^The mobile lookup module is not available: "_s));
        QTest::failOnWarning(QRegularExpression(u"lookup module"_s));

        LocalHttpServer server;
        server.Handler = [](const QByteArray&) {
            return Page(LookupPage(u"13800138000"_s, u"广东"_s, u"深圳"_s, {}, {}, {}));
        };
        MobileLookupService online(MobileLookupAddress::parse(server.Base()));
        for (int lookup = 0; lookup < 2; ++lookup) {
            QSignalSpy finished(&online, &MobileLookupService::finished);
            online.lookUp(u"13800138000"_s);
            QVERIFY(finished.wait(10000));
            const auto result = finished.first().first().value<MobileLookupResult>();
            QCOMPARE(result.outcome, MobileLookupResult::Outcome::ServiceFailed);
            QCOMPARE(result.serviceProblem, u"无法载入查询模块"_s);
        }
        QCOMPARE(server.Targets, QList<QByteArray>());

        MobileLookupService offline(MobileLookupAddress::parse({}));
        QSignalSpy finished(&offline, &MobileLookupService::finished);
        offline.lookUp(u"13912345678"_s);
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<MobileLookupResult>();
        QCOMPARE(result.outcome, MobileLookupResult::Outcome::NumberRefused);
        QCOMPARE(result.source, MobileLookupResult::Source::Offline);
        QTRY_COMPARE_WITH_TIMEOUT(MobileLookupService::runningFetches(), 0, 5000);
    }

private:
    QTemporaryDir scratch_;
};

QTEST_GUILESS_MAIN(LookupModuleMissingTest)
#include "LookupModuleMissingTest.moc"
