#pragma once

// The mobile number lookup window: asks the attribution service where a number is
// registered and shows the six facts read from its answer page.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/IniFile.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

namespace quillot {

// Where the service's base address lives in System.ini. Not a reminder section.
inline constexpr char kMobileLookupSection[] = "MobileLookup";
inline constexpr char kMobileLookupBaseKey[] = "BaseAddress";
// Used when the setting is absent or not acceptable. Nothing answers there: the
// user points the setting at a service of their choice.
inline constexpr char kDefaultMobileLookupBase[] = "http://mobile-lookup.invalid";
inline constexpr char kMobileLookupPath[] = "/baidu.aspx";
inline constexpr char kMobileLookupKey[] = "m";

// An acceptable base address is http or https with a host, an optional port and
// nothing else (a lone "/" is allowed). Returns it as scheme://host[:port].
std::optional<QUrl> ParseMobileLookupBase(const QString& text);
// The setting from the data file, or the default.
QUrl ReadMobileLookupBase(const std::filesystem::path& dataFile);
// Refuses (and leaves the file alone) when `base` is not acceptable.
[[nodiscard]] IoStatus WriteMobileLookupBase(const std::filesystem::path& dataFile,
                                             const QString& base);

// The number as typed, without the blanks and control characters around it.
QString TrimMobileNumber(const QString& typed);
// base + "/baidu.aspx?m=" + the number percent-encoded, so that no character of
// it can add a key, end the query or start a fragment.
QUrl MobileLookupUrl(const QUrl& base, const QString& number);

class TFrm_BaiDuMobile_Search : public QDialog {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{15000};
    static constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    explicit TFrm_BaiDuMobile_Search(const std::filesystem::path& dataFile,
                                     QWidget* parent = nullptr);
    ~TFrm_BaiDuMobile_Search() override;

    // How long a lookup may take from request to last byte.
    void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    const QUrl& BaseAddress() const { return baseAddress_; }
    bool IsLookupRunning() const { return reply_ != nullptr; }

    QLabel* Label1;
    QLineEdit* edt_Mobile;
    QPushButton* btn_Query;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* edt_Mob;
    QLineEdit* edt_Province;
    QLineEdit* edt_city;
    QLineEdit* edt_TelDistrict;
    QLineEdit* edt_Postcode;
    QLineEdit* edt_CardType;
    QLabel* Lab_Error;

public slots:
    void btn_QueryClick();

signals:
    // The outcome of a lookup is on screen and btn_Query is enabled again.
    void LookupFinished();

private:
    void StartRequest(const QUrl& url);
    void OnReplyFinished();
    // Ends the running request; `page` is the answer, or nothing when it failed.
    void EndLookup(const std::optional<QByteArray>& page, const QByteArray& contentType = {});
    void ShowAnswer(const std::optional<QByteArray>& page, const QByteArray& contentType);
    void SetResultRowsVisible(bool visible);

    QUrl baseAddress_;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    int redirectsFollowed_ = 0;
    QTimer timeLimitTimer_;
};

}  // namespace quillot
