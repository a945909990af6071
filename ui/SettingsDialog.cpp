#include "ui/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "core/DateText.h"
#include "core/EyeRest.h"
#include "platform/Autostart.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"

namespace quillot {

using quillot::MakeCheckBox;
using quillot::MakeLabel;

namespace {

QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

QPushButton* MakeButton(const QString& text, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QString PickFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace

SettingsDialog::SettingsDialog(SettingsHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(QStringLiteral("设置"));
    // A fixed frame with the system menu and a minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(424, 356);
    OpenDialog1 = PickFile;
    OpenDialog2 = PickFile;

    GroupBox1 = new QGroupBox(QStringLiteral("定时关机"), this);
    GroupBox1->setGeometry(8, 4, 408, 52);
    MakeLabel(QStringLiteral("定时关机时间"), 12, 25, GroupBox1);
    medt_time = new quillot::MaskedTimeEdit(GroupBox1);
    medt_time->setObjectName(QStringLiteral("medt_time"));
    medt_time->setGeometry(100, 22, 60, 22);
    chk_IsUse = MakeCheckBox(QStringLiteral("启用定时关机"), 190, 23, 150, GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("视力定时保护"), this);
    GroupBox2->setGeometry(8, 60, 408, 258);

    GB_PicList = new QGroupBox(QStringLiteral("图片列表"), GroupBox2);
    GB_PicList->setGeometry(8, 18, 392, 134);
    LB_PicList = new QListWidget(GB_PicList);
    LB_PicList->setObjectName(QStringLiteral("LB_PicList"));
    LB_PicList->setGeometry(8, 20, 304, 106);
    LB_PicList->setSelectionMode(QAbstractItemView::SingleSelection);
    LB_PicList->setSortingEnabled(false);
    LB_PicList->setContextMenuPolicy(Qt::CustomContextMenu);
    btn_add = MakeButton(QStringLiteral("加入"), QRect(320, 18, 64, 21), GB_PicList);
    btn_delete = MakeButton(QStringLiteral("删除"), QRect(320, 40, 64, 21), GB_PicList);
    btn_Clear = MakeButton(QStringLiteral("清空"), QRect(320, 62, 64, 21), GB_PicList);
    btn_up = MakeButton(QStringLiteral("上移"), QRect(320, 84, 64, 21), GB_PicList);
    btn_down = MakeButton(QStringLiteral("下移"), QRect(320, 106, 64, 21), GB_PicList);

    MakeLabel(QStringLiteral("视力保护时间(分)"), 8, 163, GroupBox2);
    sedt_EysSightTime = new QSpinBox(GroupBox2);
    sedt_EysSightTime->setObjectName(QStringLiteral("sedt_EysSightTime"));
    sedt_EysSightTime->setGeometry(118, 160, 72, 22);
    sedt_EysSightTime->setRange(1, 99999);
    MakeLabel(QStringLiteral("保护图片停留时间(秒)"), 200, 163, GroupBox2);
    sedt_SceneStayTime = new QSpinBox(GroupBox2);
    sedt_SceneStayTime->setObjectName(QStringLiteral("sedt_SceneStayTime"));
    sedt_SceneStayTime->setGeometry(326, 160, 74, 22);
    // Saved as milliseconds in a 32-bit int: larger values would not fit.
    sedt_SceneStayTime->setRange(1, kMaxSceneStaySeconds);

    chk_IsUseMusic = MakeCheckBox(QStringLiteral("启用背景音乐"), 8, 189, 110, GroupBox2);
    edt_MusicPath = new QLineEdit(GroupBox2);
    edt_MusicPath->setObjectName(QStringLiteral("edt_MusicPath"));
    edt_MusicPath->setGeometry(118, 188, 222, 22);
    Button1 = MakeButton(QStringLiteral("选择"), QRect(346, 187, 54, 24), GroupBox2);

    chk_Random = MakeCheckBox(QStringLiteral("随机显示图片"), 8, 217, 110, GroupBox2);
    chk_IsUseScene = MakeCheckBox(QStringLiteral("启用定时视力保护"), 118, 217, 150, GroupBox2);
    Button2 = MakeButton(QStringLiteral("预览效果"), QRect(316, 214, 84, 25), GroupBox2);

    Lab_Sceen = new QLabel(GroupBox2);
    Lab_Sceen->setObjectName(QStringLiteral("Lab_Sceen"));
    Lab_Sceen->move(8, 238);

    chk_AutoRun = MakeCheckBox(QStringLiteral("开机自动运行本软件"), 14, 326, 180, this);
    btn_ok = MakeButton(QStringLiteral("确定"), QRect(252, 323, 75, 26), this);
    BitBtn2 = MakeButton(QStringLiteral("取消"), QRect(337, 323, 75, 26), this);

    PopupMenu1 = new QMenu(this);
    N5 = PopupMenu1->addAction(QStringLiteral("加入"));
    N1 = PopupMenu1->addAction(QStringLiteral("删除"));
    N2 = PopupMenu1->addAction(QStringLiteral("清空"));
    N3 = PopupMenu1->addAction(QStringLiteral("上移"));
    N4 = PopupMenu1->addAction(QStringLiteral("下移"));

    const auto name = [](QObject* object, const char* objectName) {
        object->setObjectName(QString::fromLatin1(objectName));
    };
    name(GroupBox1, "GroupBox1");
    name(chk_IsUse, "chk_IsUse");
    name(GroupBox2, "GroupBox2");
    name(GB_PicList, "GB_PicList");
    name(btn_add, "btn_add");
    name(btn_delete, "btn_delete");
    name(btn_Clear, "btn_Clear");
    name(btn_up, "btn_up");
    name(btn_down, "btn_down");
    name(chk_IsUseMusic, "chk_IsUseMusic");
    name(Button1, "Button1");
    name(chk_Random, "chk_Random");
    name(chk_IsUseScene, "chk_IsUseScene");
    name(Button2, "Button2");
    name(chk_AutoRun, "chk_AutoRun");
    name(btn_ok, "btn_ok");
    name(BitBtn2, "BitBtn2");
    name(N5, "N5");
    name(N1, "N1");
    name(N2, "N2");
    name(N3, "N3");
    name(N4, "N4");

    connect(btn_add, &QPushButton::clicked, this, [this] { btn_addClick(); });
    connect(btn_delete, &QPushButton::clicked, this, [this] { btn_deleteClick(); });
    connect(btn_Clear, &QPushButton::clicked, this, [this] { btn_ClearClick(); });
    connect(btn_up, &QPushButton::clicked, this, [this] { btn_upClick(); });
    connect(btn_down, &QPushButton::clicked, this, [this] { btn_downClick(); });
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(LB_PicList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(LB_PicList->viewport()->mapToGlobal(at));
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Only the user's typing counts as a change; filling the field does not.
    connect(edt_MusicPath, &QLineEdit::textEdited, this, [this] { edt_MusicPathChange(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(btn_ok, &QPushButton::clicked, this, [this] { btn_okClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    FormCreate();
}

void SettingsDialog::FormCreate() {
    const QSize screen = PrimaryScreenSize();
    Lab_Sceen->setText(QStringLiteral("屏幕分辨率:") + QString::number(screen.width()) +
                       QStringLiteral("*") + QString::number(screen.height()));
    Lab_Sceen->adjustSize();
}

void SettingsDialog::FillFromHost() {
    chk_IsUse->setChecked(host_.IsUseAutoShut());
    medt_time->setText(QString::fromStdString(quillot::FormatTime(host_.AutoShutOffTime())));
    const quillot::SysSettings settings = host_.SceneSettings();
    // The spin fields hold values outside their range at their nearest end.
    sedt_SceneStayTime->setValue(settings.SceneStayTime / 1000);
    sedt_EysSightTime->setValue(settings.EyeSightTime);
    chk_IsUseScene->setChecked(settings.IsUseScene);
    chk_Random->setChecked(settings.IsSceneRandom);
    chk_IsUseMusic->setChecked(settings.IsUseMusic);
    edt_MusicPath->setText(QString::fromStdString(settings.MusicPath));
    LB_PicList->clear();
    for (const std::string& path : host_.SavedScenePaths()) {
        LB_PicList->addItem(QString::fromStdString(path));
    }
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void SettingsDialog::FormShow() {
    chk_AutoRun->setChecked(host_.StartAtLogin().IsEnabled());
}

std::vector<std::string> SettingsDialog::PicturePaths() const {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(LB_PicList->count()));
    for (int row = 0; row < LB_PicList->count(); ++row) {
        paths.push_back(LB_PicList->item(row)->text().toStdString());
    }
    return paths;
}

QString SettingsDialog::TimeText() const {
    return medt_time->MaskedText();
}

int SettingsDialog::SelectedRow() const {
    const QList<QListWidgetItem*> selected = LB_PicList->selectedItems();
    return selected.isEmpty() ? -1 : LB_PicList->row(selected.first());
}

void SettingsDialog::btn_addClick() {
    const QString path = OpenDialog1(this, QStringLiteral("jpg(*.jpg);;bmp(*.bmp);;all(*.*)"));
    if (path.isEmpty()) return;

    for (int row = 0; row < LB_PicList->count(); ++row) {
        if (LB_PicList->item(row)->text().compare(path, Qt::CaseInsensitive) == 0) {
            quillot::showMessage(MessageKind::Error, QStringLiteral("添加的图片地址已经存在"),
                                 this);
            return;
        }
    }

    if (!quillot::HasScenePictureExtension(path.toStdString())) {
        quillot::showMessage(MessageKind::Error, QStringLiteral("请选jpg或bmp格式的图片"), this);
        return;
    }

    QImageReader reader(path, path.endsWith(QStringLiteral(".jpg")) ? "jpeg" : "bmp");
    const QImage picture = reader.read();
    if (picture.isNull()) {
        quillot::showMessage(
            MessageKind::Error,
            QStringLiteral("无法读取这张图片，可能文件不存在、已损坏或不是图片。\n") + path +
                QStringLiteral("\n") + reader.errorString(),
            this);
        return;
    }

    const QSize screen = PrimaryScreenSize();
    if (!quillot::HasScreenProportions(screen.width(), screen.height(), picture.width(),
                                       picture.height()) &&
        quillot::showMessage(
            MessageKind::Question,
            QStringLiteral("图片长宽比例与屏幕长宽不一致，会发生扭曲或变形，确认加入吗？"),
            this) != QMessageBox::Yes) {
        return;
    }
    if (picture.width() == 0) {
        quillot::showMessage(MessageKind::Error, QStringLiteral("出错，可能图片不存在或格式错误"),
                             this);
        return;
    }
    LB_PicList->addItem(path);
}

void SettingsDialog::btn_deleteClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    delete LB_PicList->takeItem(row);
    // Qt would select the neighbour, and a second "删除" would take a picture the user
    // never chose.
    LB_PicList->setCurrentRow(-1);
    LB_PicList->clearSelection();
}

void SettingsDialog::btn_ClearClick() {
    LB_PicList->clear();
}

void SettingsDialog::MoveSelected(int step) {
    const int row = SelectedRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= LB_PicList->count()) return;
    QListWidgetItem* item = LB_PicList->takeItem(row);
    LB_PicList->insertItem(target, item);
    LB_PicList->setCurrentRow(target);
    item->setSelected(true);
}

void SettingsDialog::btn_upClick() {
    MoveSelected(-1);
}

void SettingsDialog::btn_downClick() {
    MoveSelected(+1);
}

void SettingsDialog::Button1Click() {
    const QString path = OpenDialog2(this, QStringLiteral("mp3(*.mp3);;wma(*.wma);;all(*.*)"));
    if (path.isEmpty() || path == edt_MusicPath->text()) return;
    edt_MusicPath->setText(path);
    edt_MusicPathChange();
}

void SettingsDialog::edt_MusicPathChange() {
    chk_IsUseMusic->setChecked(true);
}

void SettingsDialog::Button2Click() {
    host_.PreviewEyeScene(chk_Random->isChecked(), sedt_SceneStayTime->value() * 1000,
                          PicturePaths(), chk_IsUseMusic->isChecked(), edt_MusicPath->text());
}

void SettingsDialog::btn_okClick() {
    const QString timeText = TimeText();
    const std::optional<quillot::TimeOfDay> time = quillot::ParseTime(timeText.toStdString());
    if (!time) {
        quillot::showMessage(MessageKind::Error, QStringLiteral("时间输入错误"), this);
        return;
    }
    host_.SetShutInfo(chk_IsUse->isChecked(), *time);
    host_.SetShutStatusText(chk_IsUse->isChecked() ? QStringLiteral("当前设定 ") + timeText +
                                                         QStringLiteral("自动关机")
                                                   : QString());

    const quillot::IoStatus autostart = host_.StartAtLogin().SetEnabled(chk_AutoRun->isChecked());
    if (!autostart) {
        quillot::showMessage(MessageKind::Error,
                             QStringLiteral("无法设置开机自动运行，其他设置没有保存。\n") +
                                 QString::fromStdString(autostart.error),
                             this);
        return;
    }

    quillot::SysSettings settings;
    settings.IsUseScene = chk_IsUseScene->isChecked();
    settings.IsSceneRandom = chk_Random->isChecked();
    settings.IsUseMusic = chk_IsUseMusic->isChecked();
    settings.MusicPath = edt_MusicPath->text().toStdString();
    settings.EyeSightTime = sedt_EysSightTime->value();
    settings.SceneStayTime = sedt_SceneStayTime->value() * 1000;
    const std::vector<std::string> paths = PicturePaths();
    // SysSet and the picture list go to the file in one write: both or neither.
    const quillot::IoStatus saved = quillot::SaveSystemSettings(
        host_.DataFile(), settings, host_.SavedScenePaths().size(), paths);
    if (!saved) {
        quillot::showMessage(MessageKind::Error, quillot::WriteFailureText(host_.DataFile(), saved),
                             this);
        return;
    }
    host_.ApplySceneSettings(settings, paths);
    quillot::showMessage(MessageKind::Information, QStringLiteral("设置成功!"), this);
    accept();
}

void SettingsDialog::BitBtn2Click() {
    reject();
}

}  // namespace quillot
