/*
 * Runs one phone number lookup at a time over HTTP and shows the answer in a small fixed-size
 * dialog. A click starts a timer and a GET request; the reply's signals gather the page in body_
 * until OnReplyFinished either follows a redirect with a new request or hands over the result.
 * Success, failure, oversized page and timeout all meet in EndLookup, which releases the reply,
 * lets ShowAnswer update the widgets and then announces the end. A non-null reply_ marks a running
 * lookup, so it has to be cleared exactly when the lookup ends. The free functions before the
 * class check and store the base address and build the request URL.
 */
#include "ui/BaiDuMobile_Search.h"

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPalette>
#include <QPushButton>
#include <array>

#include "ui/HtmlText.h"

namespace quillot {

namespace {

// Shown when no page arrived and also when a page lacks the element with id txtMobile; the second
// text is for a page where that element is present but empty.
const QString kRequestFailedText = QStringLiteral("请求百度查询页面失败，请检查网络是否正常！");
const QString kNumberRefusedText = QStringLiteral("手机号码输入错误，请重新输入！");

const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);
const QColor kRed(255, 0, 0);

// Shared by the base address check and the redirect check, so a redirect cannot lead to a scheme
// the setting would refuse.
bool IsWebScheme(const QString& scheme) {
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

QFont BoldFont(const QFont& base, int pixelSize) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

}  // namespace

// StrictMode makes malformed text invalid instead of having Qt repair it. The result is built
// afresh from scheme, host and port, so a lone "/" is dropped. A missing port reads as -1, which
// setPort takes as "no port".
std::optional<QUrl> ParseMobileLookupBase(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !IsWebScheme(url.scheme()) || url.host().isEmpty()) return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
    if (!url.path().isEmpty() && url.path() != u"/") return std::nullopt;
    QUrl base;
    base.setScheme(url.scheme().toLower());
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

QUrl ReadMobileLookupBase(const std::filesystem::path& dataFile) {
    const std::string stored =
        IniFile(dataFile).ReadString(kMobileLookupSection, kMobileLookupBaseKey, "");
    if (auto base = ParseMobileLookupBase(QString::fromStdString(stored))) return *base;
    // Dereferenced without a check: kDefaultMobileLookupBase must itself pass
    // ParseMobileLookupBase, so keep that true when changing it.
    return *ParseMobileLookupBase(QString::fromLatin1(kDefaultMobileLookupBase));
}

IoStatus WriteMobileLookupBase(const std::filesystem::path& dataFile, const QString& base) {
    const std::optional<QUrl> parsed = ParseMobileLookupBase(base);
    if (!parsed) return IoStatus::Failure("not an http or https address: " + base.toStdString());
    // Stores the normalised form rather than the text as typed, for example without surrounding
    // blanks or a final slash.
    return IniFile(dataFile).WriteString(kMobileLookupSection, kMobileLookupBaseKey,
                                         parsed->toString().toStdString());
}

// Strips only characters up to U+0020, so a full-width space (U+3000) stays, as do blanks inside
// the number. With "  138 " begin stops at 2 and end at 5, giving "138"; for blank input the two
// meet and the result is empty.
QString TrimMobileNumber(const QString& typed) {
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && typed.at(begin).unicode() <= 0x20) ++begin;
    while (end > begin && typed.at(end - 1).unicode() <= 0x20) --end;
    return typed.mid(begin, end - begin);
}

QUrl MobileLookupUrl(const QUrl& base, const QString& number) {
    QUrl url = base;
    url.setPath(QString::fromLatin1(kMobileLookupPath));
    // The number is encoded before it joins the query: "+86 138" becomes "m=%2B86%20138".
    // StrictMode then takes the string as already encoded.
    url.setQuery(QString::fromLatin1(kMobileLookupKey) + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(number)),
                 QUrl::StrictMode);
    return url;
}

// Reads the base address once, so a setting changed later reaches only windows created afterwards.
// The widgets are owned by their Qt parents; the pointers kept here own nothing.
TFrm_BaiDuMobile_Search::TFrm_BaiDuMobile_Search(const std::filesystem::path& dataFile,
                                                 QWidget* parent)
    : QDialog(parent),
      baseAddress_(ReadMobileLookupBase(dataFile)),
      network_(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("Frm_BaiDuMobile_Search"));
    setWindowTitle(QStringLiteral("百度手机号码查询"));
    // With CustomizeWindowHint the title bar gets only the listed buttons, so there is no maximise
    // button to clash with the fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(342, 257);
    QFont windowFont(QStringLiteral("Tahoma"));
    // Sizes are in pixels because every geometry below is too; point sizes would grow with the
    // screen's DPI and outrun the fixed boxes.
    windowFont.setPixelSize(11);
    setFont(windowFont);

    const QFont captionFont = BoldFont(windowFont, 13);

    Label1 = new QLabel(QStringLiteral("手机号码"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(6, 16, 81, 17);
    Label1->setFont(captionFont);

    edt_Mobile = new QLineEdit(this);
    edt_Mobile->setObjectName(QStringLiteral("edt_Mobile"));
    edt_Mobile->setGeometry(87, 13, 155, 21);

    btn_Query = new QPushButton(QStringLiteral("查询"), this);
    btn_Query->setObjectName(QStringLiteral("btn_Query"));
    btn_Query->setGeometry(250, 8, 83, 33);
    // QDialog would otherwise treat this button as its default and press it on Enter in the number
    // field.
    btn_Query->setAutoDefault(false);

    GroupBox1 = new QGroupBox(QStringLiteral("查询结果"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(6, 42, 329, 209);
    // The frame line runs through the middle of the title, so the first result row
    // at top 16 sits inside the frame; the styles' own boxes put the line below it.
    GroupBox1->setStyleSheet(QStringLiteral(
        "QGroupBox#GroupBox1 { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox#GroupBox1::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 2px; }"
        "QGroupBox#GroupBox1 QLineEdit { background: palette(window); border: none;"
        " color: rgb(0, 128, 128); }"));

    QPalette captionPalette = palette();
    captionPalette.setColor(QPalette::WindowText, kGreen);
    // Each entry pairs the member to fill with its caption, so one loop creates and stores them.
    // Row 0 is Label2, hence row + 2 in the object name.
    const std::array<std::pair<QLabel**, const char16_t*>, 6> captions = {{
        {&Label2, u"手机号码"},
        {&Label3, u"所属省份"},
        {&Label4, u"所属城市"},
        {&Label5, u"所属区号"},
        {&Label6, u"邮政编码"},
        {&Label7, u"话卡类型"},
    }};
    const int captionTops[] = {21, 52, 83, 114, 145, 176};
    for (std::size_t row = 0; row < captions.size(); ++row) {
        QLabel* label = new QLabel(QString::fromUtf16(captions[row].second), GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 2));
        label->setGeometry(10, captionTops[row], 97, 17);
        label->setFont(captionFont);
        label->setPalette(captionPalette);
        label->hide();
        *captions[row].first = label;
    }

    QFont valueFont(QStringLiteral("Tahoma"));
    valueFont.setPixelSize(16);
    valueFont.setBold(true);
    QPalette valuePalette = palette();
    valuePalette.setColor(QPalette::Text, kTeal);
    valuePalette.setColor(QPalette::Base, valuePalette.color(QPalette::Window));
    const std::array<std::pair<QLineEdit**, const char*>, 6> values = {{
        {&edt_Mob, "edt_Mob"},
        {&edt_Province, "edt_Province"},
        {&edt_city, "edt_city"},
        {&edt_TelDistrict, "edt_TelDistrict"},
        {&edt_Postcode, "edt_Postcode"},
        {&edt_CardType, "edt_CardType"},
    }};
    // Fields step by 32 pixels but captions by 31, so a caption starts 5 pixels below its field's
    // top in the first row and level with it in the last.
    const int valueTops[] = {16, 48, 80, 112, 144, 176};
    for (std::size_t row = 0; row < values.size(); ++row) {
        QLineEdit* edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(values[row].second));
        edit->setGeometry(136, valueTops[row], 153, 21);
        edit->setFrame(false);
        edit->setFont(valueFont);
        edit->setPalette(valuePalette);
        edit->hide();
        *values[row].first = edit;
    }

    Lab_Error = new QLabel(GroupBox1);
    Lab_Error->setObjectName(QStringLiteral("Lab_Error"));
    Lab_Error->setGeometry(10, 75, 290, 15);
    Lab_Error->setFont(captionFont);
    QPalette errorPalette = palette();
    errorPalette.setColor(QPalette::WindowText, kRed);
    Lab_Error->setPalette(errorPalette);
    // The message lies across the third and fourth result rows, which stay on screen
    // after a failed request; drawn opaque on top so it can be read.
    Lab_Error->setAutoFillBackground(true);
    Lab_Error->raise();
    Lab_Error->hide();

    // One timer covers the whole lookup: btn_QueryClick starts it and redirects do not restart it.
    // A timeout ends the lookup like any failed request.
    timeLimitTimer_.setSingleShot(true);
    connect(&timeLimitTimer_, &QTimer::timeout, this, [this] { EndLookup(std::nullopt); });
    connect(btn_Query, &QPushButton::clicked, this, &TFrm_BaiDuMobile_Search::btn_QueryClick);
}

// Disconnects before abort(), because abort() emits finished and would run OnReplyFinished on a
// dialog being destroyed. No LookupFinished is emitted on this path.
TFrm_BaiDuMobile_Search::~TFrm_BaiDuMobile_Search() {
    if (reply_) {
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
        delete reply_;
        reply_ = nullptr;
    }
}

void TFrm_BaiDuMobile_Search::btn_QueryClick() {
    // The disabled button does not stop direct calls to this public slot; a second request would
    // overwrite reply_ while the first is still running.
    if (reply_) return;
    btn_Query->setEnabled(false);
    redirectsFollowed_ = 0;
    timeLimitTimer_.start(timeLimit_);
    StartRequest(MobileLookupUrl(baseAddress_, TrimMobileNumber(edt_Mobile->text())));
}

// Overwrites reply_, so the caller must have dealt with any earlier reply. Clearing body_ discards
// what a redirect answer carried.
void TFrm_BaiDuMobile_Search::StartRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are followed here rather than by Qt, which lets us check every
    // target and keeps Qt from sending a redirected request more than once.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quillot"));
    body_.clear();
    reply_ = network_->get(request);

    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        // Gives up early on a declared length over the limit; a reply that declares none is caught
        // by the count in readyRead.
        if (length.isValid() && length.toLongLong() > kMaxPageBytes) EndLookup(std::nullopt);
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        // Reads at most one byte past the limit, which is enough to prove the page too long: body_
        // never grows beyond 2097153 bytes.
        body_ += reply_->read(kMaxPageBytes + 1 - body_.size());
        if (body_.size() > kMaxPageBytes) EndLookup(std::nullopt);
    });
    connect(reply_, &QNetworkReply::finished, this, &TFrm_BaiDuMobile_Search::OnReplyFinished);
}

void TFrm_BaiDuMobile_Search::OnReplyFinished() {
    if (reply_->error() != QNetworkReply::NoError) {
        EndLookup(std::nullopt);
        return;
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        const QUrl location =
            reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // A relative Location is resolved against the address just answered. An empty one would
        // resolve to that same address, so it is tested separately below.
        const QUrl target = reply_->url().resolved(location);
        // The count is compared before it is raised: five redirects are followed and a sixth ends
        // the lookup.
        if (location.isEmpty() || !target.isValid() || !IsWebScheme(target.scheme()) ||
            target.host().isEmpty() || redirectsFollowed_ >= kMaxRedirects) {
            EndLookup(std::nullopt);
            return;
        }
        ++redirectsFollowed_;
        QNetworkReply* finished = reply_;
        disconnect(finished, nullptr, this, nullptr);
        // Deletion is deferred because this runs inside the reply's own finished signal. reply_
        // keeps its old value until StartRequest replaces it, so IsLookupRunning stays true across
        // the redirect.
        finished->deleteLater();
        StartRequest(target);
        return;
    }
    // Also catches a reply without an HTTP status, which reads as 0, and 3xx codes not followed
    // above, such as 304.
    if (status < 200 || status > 299) {
        EndLookup(std::nullopt);
        return;
    }
    // Collects what readyRead has not taken yet; bytes still waiting afterwards mean the page is
    // over the limit.
    body_ += reply_->read(kMaxPageBytes + 1 - body_.size());
    if (body_.size() > kMaxPageBytes || reply_->bytesAvailable() > 0) {
        EndLookup(std::nullopt);
        return;
    }
    // The optional parameter holds its own copy of body_, and the header is a copy too, so
    // EndLookup can clear body_ and release the reply before the page is shown.
    EndLookup(body_, reply_->rawHeader("Content-Type"));
}

void TFrm_BaiDuMobile_Search::EndLookup(const std::optional<QByteArray>& page,
                                        const QByteArray& contentType) {
    timeLimitTimer_.stop();
    if (reply_) {
        QNetworkReply* reply = reply_;
        // Cleared and disconnected before abort(), whose finished signal would otherwise re-enter
        // OnReplyFinished. deleteLater is needed because the caller is often a handler of this
        // very reply.
        reply_ = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    body_.clear();
    ShowAnswer(page, contentType);
    btn_Query->setEnabled(true);
    // Emitted last, when reply_ is null and the button enabled, so a receiver can start the next
    // lookup at once.
    emit LookupFinished();
}

// A failure leaves the result rows as they were, an empty txtMobile hides them, and any other
// value fills and shows them.
void TFrm_BaiDuMobile_Search::ShowAnswer(const std::optional<QByteArray>& page,
                                         const QByteArray& contentType) {
    std::optional<HtmlDocument> document;
    std::optional<QString> mobile;
    if (page) {
        document.emplace(DecodeHtmlPage(*page, contentType));
        mobile = document->InnerTextById("txtMobile");
    }
    if (!mobile) {
        Lab_Error->setText(kRequestFailedText);
        Lab_Error->show();
        return;
    }
    if (mobile->isEmpty()) {
        SetResultRowsVisible(false);
        Lab_Error->setText(kNumberRefusedText);
        Lab_Error->show();
        return;
    }
    // One-line fields: line breaks of the rendered text read as spaces.
    auto oneLine = [](QString text) { return text.replace(u'\n', u' ').replace(u'\t', u' '); };
    edt_Mob->setText(oneLine(*mobile));
    const std::array<std::pair<const char*, QLineEdit*>, 5> rows = {{
        {"txtProvince", edt_Province},
        {"txtCity", edt_city},
        {"txtAreaCode", edt_TelDistrict},
        {"txtPostCode", edt_Postcode},
        {"txtCard", edt_CardType},
    }};
    for (const auto& [id, field] : rows) {
        // A missing element empties its field, so no value from an earlier lookup survives beside
        // the new number.
        field->setText(oneLine(document->InnerTextById(id).value_or(QString())));
    }
    SetResultRowsVisible(true);
    Lab_Error->hide();
}

void TFrm_BaiDuMobile_Search::SetResultRowsVisible(bool visible) {
    // The casts give the braced list a single element type; mixed QLabel and QLineEdit pointers
    // would not compile here.
    for (QWidget* widget :
         {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
          static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label5),
          static_cast<QWidget*>(Label6), static_cast<QWidget*>(Label7),
          static_cast<QWidget*>(edt_Mob), static_cast<QWidget*>(edt_Province),
          static_cast<QWidget*>(edt_city), static_cast<QWidget*>(edt_TelDistrict),
          static_cast<QWidget*>(edt_Postcode), static_cast<QWidget*>(edt_CardType)}) {
        widget->setVisible(visible);
    }
}

}  // namespace quillot
