/*
 * Builds a fixed-size window with a number field above six result rows, hands the typed number to
 * the lookup service and shows the reply when the service's finished signal arrives. One slot
 * starts a lookup and another ends it: the button stays disabled in between, and the ending slot
 * fills, hides or keeps the rows, sets the error line and rewrites the note at the bottom. The row
 * order fixed in the constructor is repeated by the code that fills the rows, so the two must
 * change together.
 */
#include "ui/MobileLookupDialog.h"

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <array>

#include "ui/Appearance.h"

namespace quillot {

namespace {

const QString kRequestFailedText = QStringLiteral("请求百度查询页面失败，请检查网络是否正常！");
const QString kNumberRefusedText = QStringLiteral("手机号码输入错误，请重新输入！");

const QColor kGreen(0, 128, 0);
const QColor kTeal(0, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kGrey(96, 96, 96);

// The window's own area as laid out, and the line below it that says which
// source answered.
constexpr int kWindowWidth = 342;
constexpr int kLayoutHeight = 257;
constexpr int kNoteHeight = 30;

QFont BoldFont(const QFont& base, int pixelSize) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// QUrl::port() gives -1 when the address names no port, and then the host stands alone: host
// "example" with port 8080 gives "example:8080", without a port just "example". Scheme and path
// are left out of the note.
QString ServiceName(const QUrl& base) {
    return base.port() >= 0 ? QStringLiteral("%1:%2").arg(base.host()).arg(base.port())
                            : base.host();
}

}  // namespace

MobileLookupDialog::MobileLookupDialog(const std::filesystem::path& dataFile, QWidget* parent)
    : QDialog(parent), service_(ReadMobileLookupAddress(dataFile)) {
    setObjectName(QStringLiteral("MobileLookupDialog"));
    setWindowTitle(QStringLiteral("百度手机号码查询"));
    // CustomizeWindowHint drops the default title bar set, so only the parts named here are asked
    // for. There is no maximise button, which a fixed size could not use.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // 257 + 30 = 287 pixels high, and fixed, because the children are placed at absolute
    // coordinates and no layout would move them.
    setFixedSize(kWindowWidth, kLayoutHeight + kNoteHeight);
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    setFont(windowFont);

    const QFont captionFont = BoldFont(windowFont, 13);

    auto* numberLabel = new QLabel(QStringLiteral("手机号码"), this);
    numberLabel->setObjectName(QStringLiteral("numberLabel"));
    numberLabel->setGeometry(6, 16, 81, 17);
    numberLabel->setFont(captionFont);

    numberEdit_ = new QLineEdit(this);
    numberEdit_->setObjectName(QStringLiteral("numberEdit"));
    numberEdit_->setGeometry(87, 13, 155, 21);
    numberLabel->setBuddy(numberEdit_);

    lookUpButton_ = new QPushButton(QStringLiteral("查询"), this);
    lookUpButton_->setObjectName(QStringLiteral("lookUpButton"));
    lookUpButton_->setGeometry(250, 8, 83, 33);
    // A push button in a dialog is auto-default, so Enter in the number field would click it on
    // top of the returnPressed connection below. This leaves one call of lookUp() per key press.
    lookUpButton_->setAutoDefault(false);

    resultGroup_ = new QGroupBox(QStringLiteral("查询结果"), this);
    resultGroup_->setObjectName(QStringLiteral("resultGroup"));
    resultGroup_->setGeometry(6, 42, 329, 209);
    // The frame line runs through the middle of the title, so the first result row
    // at top 16 sits inside the frame; the styles' own boxes put the line below it.
    resultGroup_->setStyleSheet(QStringLiteral(
        "QGroupBox#resultGroup { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox#resultGroup::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 7px; padding: 0px 2px; }"
        "QGroupBox#resultGroup QLineEdit { background: palette(window); border: none; }"));

    struct Row {
        const char16_t* caption;
        const char* captionName;
        const char* fieldName;
    };
    // The row order is also the order of captions_ and fields_, and showFields() fills the fields
    // by the same index. Moving a row here without moving its value there would put, say, the city
    // beside the province's caption.
    const std::array<Row, 6> rows = {{
        {u"手机号码", "mobileCaption", "mobileField"},
        {u"所属省份", "provinceCaption", "provinceField"},
        {u"所属城市", "cityCaption", "cityField"},
        {u"所属区号", "areaCodeCaption", "areaCodeField"},
        {u"邮政编码", "postCodeCaption", "postCodeField"},
        {u"话卡类型", "cardTypeCaption", "cardTypeField"},
    }};
    // The captions step by 31 pixels and the fields by 32, so a caption starts 5 pixels below its
    // field's top in the first row (21 against 16) and level with it in the last (176 both). Each
    // array needs one entry per row.
    const int captionTops[] = {21, 52, 83, 114, 145, 176};
    const int fieldTops[] = {16, 48, 80, 112, 144, 176};

    // The captions' colours, as dark or light as the desktop's window face needs.
    const QColor face = palette().color(QPalette::Window);
    QPalette captionPalette = palette();
    captionPalette.setColor(QPalette::WindowText, ReadableOn(kGreen, face));
    QFont valueFont(QStringLiteral("Tahoma"));
    valueFont.setPixelSize(16);
    valueFont.setBold(true);
    QPalette valuePalette = palette();
    valuePalette.setColor(QPalette::Text, ReadableOn(kTeal, face));
    valuePalette.setColor(QPalette::Base, valuePalette.color(QPalette::Window));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto* caption = new QLabel(QString::fromUtf16(rows[row].caption), resultGroup_);
        caption->setObjectName(QString::fromLatin1(rows[row].captionName));
        caption->setGeometry(10, captionTops[row], 97, 17);
        caption->setFont(captionFont);
        caption->setPalette(captionPalette);
        // Hidden explicitly, the rows stay out of sight when the window is shown, until the first
        // answer brings them up through setResultRowsVisible().
        caption->hide();
        captions_.append(caption);

        auto* field = new QLineEdit(resultGroup_);
        field->setObjectName(QString::fromLatin1(rows[row].fieldName));
        field->setGeometry(136, fieldTops[row], 153, 21);
        field->setFrame(false);
        field->setFont(valueFont);
        field->setPalette(valuePalette);
        field->hide();
        fields_.append(field);
    }

    errorLabel_ = new QLabel(resultGroup_);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setGeometry(10, 75, 290, 15);
    errorLabel_->setFont(captionFont);
    QPalette errorPalette = palette();
    errorPalette.setColor(QPalette::WindowText, ReadableOn(kRed, face));
    errorLabel_->setPalette(errorPalette);
    // The message lies across the third and fourth result rows, which stay on screen
    // after a failed request; drawn opaque on top so it can be read.
    errorLabel_->setAutoFillBackground(true);
    errorLabel_->raise();
    errorLabel_->hide();

    sourceNote_ = new QLabel(addressNote(), this);
    sourceNote_->setObjectName(QStringLiteral("sourceNote"));
    // It quotes System.ini and the service's answers.
    sourceNote_->setTextFormat(Qt::PlainText);
    sourceNote_->setGeometry(8, kLayoutHeight - 2, kWindowWidth - 16, kNoteHeight);
    sourceNote_->setWordWrap(true);
    sourceNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette notePalette = palette();
    notePalette.setColor(QPalette::WindowText, ReadableOn(kGrey, face));
    sourceNote_->setPalette(notePalette);

    connect(lookUpButton_, &QPushButton::clicked, this, &MobileLookupDialog::lookUp);
    connect(numberEdit_, &QLineEdit::returnPressed, this, &MobileLookupDialog::lookUp);
    connect(&service_, &MobileLookupService::finished, this, &MobileLookupDialog::showResult);
}

void MobileLookupDialog::lookUp() {
    // Enter in the number field still gets here while the button is disabled, so the button alone
    // would not keep out a second lookup.
    if (service_.isRunning()) return;
    // Disabled before the request starts: should finished arrive before the call returns,
    // showResult() has the last word and the button ends up enabled.
    lookUpButton_->setEnabled(false);
    service_.lookUp(numberEdit_->text());
}

void MobileLookupDialog::showResult(const MobileLookupResult& result) {
    switch (result.outcome) {
        case MobileLookupResult::Outcome::Answered:
            showFields(result.fields);
            setResultRowsVisible(true);
            errorLabel_->hide();
            break;
        case MobileLookupResult::Outcome::NumberRefused:
            // A refused number has no data to show. Rows left from an earlier answer would seem to
            // belong to the number just typed, so they go too.
            setResultRowsVisible(false);
            errorLabel_->setText(kNumberRefusedText);
            errorLabel_->show();
            break;
        case MobileLookupResult::Outcome::ServiceFailed:
            // Earlier results stay as they were.
            errorLabel_->setText(kRequestFailedText);
            errorLabel_->show();
            break;
    }
    sourceNote_->setText(sourceNote(result));
    lookUpButton_->setEnabled(true);
    // A button loses the keyboard focus when it is disabled; this puts the focus in the field,
    // ready for the next number.
    numberEdit_->setFocus(Qt::OtherFocusReason);
    emit lookupFinished();
}

QString MobileLookupDialog::addressNote() const {
    const MobileLookupAddress& address = service_.address();
    switch (address.state) {
        case MobileLookupAddress::State::NotSet:
            return QStringLiteral("未设置查询服务，按本机号段数据查询");
        case MobileLookupAddress::State::Malformed:
            // The two-argument arg() replaces both places in one pass, so a "%2" inside the
            // address text stays as it is; two chained calls would fill it with the error.
            return QStringLiteral("查询服务地址设置错误: %1（%2）")
                .arg(address.text, address.error);
        case MobileLookupAddress::State::Valid:
            break;
    }
    return QStringLiteral("查询服务: %1").arg(ServiceName(address.base));
}

// The wording depends on whether a valid address is set and on who answered. Without one, the
// address note stays, with a suffix once local data is on screen. With one, the note names the
// service, or gives its problem and, if there is an answer, adds that the data is local.
QString MobileLookupDialog::sourceNote(const MobileLookupResult& result) const {
    const MobileLookupAddress& address = service_.address();
    if (address.state != MobileLookupAddress::State::Valid) {
        if (result.outcome != MobileLookupResult::Outcome::Answered) return addressNote();
        return addressNote() + QStringLiteral("；以上为本机号段数据");
    }
    if (result.source == MobileLookupResult::Source::Online) {
        return QStringLiteral("以上由查询服务 %1 作答").arg(ServiceName(address.base));
    }
    const QString failure = QStringLiteral("请求查询服务失败: %1").arg(result.serviceProblem);
    if (result.outcome == MobileLookupResult::Outcome::Answered) {
        return failure + QStringLiteral("；以上为本机号段数据");
    }
    return failure;
}

void MobileLookupDialog::showFields(const MobileLookupFields& fields) {
    const std::array<const QString*, 6> values = {&fields.mobile,   &fields.province,
                                                  &fields.city,     &fields.areaCode,
                                                  &fields.postCode, &fields.cardType};
    for (std::size_t row = 0; row < values.size(); ++row) {
        QLineEdit* field = fields_[static_cast<qsizetype>(row)];
        field->setText(*values[row]);
        // A value wider than its field shows its beginning, not its end.
        field->setCursorPosition(0);
    }
}

// Captions and fields change together, so no caption is left standing without its value.
void MobileLookupDialog::setResultRowsVisible(bool visible) {
    for (QLabel* caption : captions_) caption->setVisible(visible);
    for (QLineEdit* field : fields_) field->setVisible(visible);
}

}  // namespace quillot
