#include "UnitMain.h"

#include <locale.h>
#include <string.h>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <algorithm>
#include <optional>
#include <utility>

#include "About.h"
#include "browser/start.h"
#include "browser/texts.h"
#include "common/forms.h"
#include "copy_watch.h"
#include "ui_UnitMain.h"
#include "vct/archive_file.h"
#include "vct/output_dir.h"

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A drop is taken only when it carries exactly one local file.
std::optional<QString> droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir()) return std::nullopt;
    return path;
}

// The left half of the glyph is the folder, the right half its greyed form; the 2x drawing keeps
// it sharp on a high-density screen.
QIcon folderGlyph() {
    QIcon icon;
    for (const auto& [file, ratio] : {std::pair{":/icons/folder-open.png", 1.0},
                                      std::pair{":/icons/folder-open@2x.png", 2.0}}) {
        const QPixmap both(QString::fromLatin1(file));
        const int half = both.width() / 2;
        for (const auto& [left, mode] : {std::pair{0, QIcon::Normal}, {half, QIcon::Disabled}}) {
            QPixmap image = both.copy(left, 0, half, both.height());
            image.setDevicePixelRatio(ratio);
            icon.addPixmap(image, mode);
        }
    }
    return icon;
}

const QString DefaultSuffix = QStringLiteral("VCT");

// Members above this size take long enough to copy that the window shows them first.
constexpr std::uint64_t LongCopyBytes = 1 << 20;

bool japaneseDesktop() {
    return QLocale().language() == QLocale::Japanese;
}

// The system's reason in the language of the lines around it, whatever locale the process
// takes its messages from; English where the system lacks the Japanese locale.
std::string systemReason(int error) {
    static const locale_t english = newlocale(LC_ALL_MASK, "C", nullptr);
    static const locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    const locale_t chosen = japaneseDesktop() && japanese ? japanese : english;
    return chosen ? strerror_l(error, chosen) : vct::errorText(error);
}

// The box keeps its text as designed; below it, the file or directory concerned and the reason,
// in the desktop's language (Japanese or English).
// A member whose bytes cannot be read is named before the reason; every other message is told by
// its reason alone.
QString whereAndWhy(const vct::Message& m) {
    const std::string ofMember = vct::fill(TFormMain::tr("%1: %2").toStdString(), {"%1", "%3"});
    const vct::MessageWording wording{.cannotReadMember = ofMember, .memberBytesLost = ofMember};
    const std::string reason = browser::Texts::reason(m, systemReason).toStdString();
    const QString why =
        fromUtf8(vct::sentenceOf(m, wording, {.member = m.member, .reason = reason}));
    QStringList lines;
    for (const QString& line : {fromUtf8(m.path), why})
        if (!line.isEmpty()) lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

// What a message box takes beside its lines: the icon's column, the margins and the frame.
constexpr int DetailsMargin = 160;

// Qt keeps a message box this narrow, whatever its lines need; wider lines would be cut off.
int messageBoxLimit(const QScreen& screen) {
    const int width = screen.availableGeometry().width();
    return width <= 1024 ? width : std::min(width - 480, 1000);
}

// Qt wraps the lines below the text at under 500 pixels, which turns a long path into a narrow
// column; the lines get the width of the longest one where the screen has it.
void widenForDetails(QMessageBox& box, int room) {
    auto* details = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!details) return;
    int widest = 0;
    for (const QString& line : box.informativeText().split(QLatin1Char('\n')))
        widest = std::max(widest, details->fontMetrics().horizontalAdvance(line));
    details->setMinimumWidth(std::min(widest + 1, room));
}

// The dialog appends the default extension as it is written, so on a file system that tells
// letter case apart "lower" names lower.VCT where only lower.vct exists. When exactly one file
// matches the name in another letter case, that is the file meant.
QString withExistingLetterCase(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.suffix() != DefaultSuffix) return path;
    const QDir dir = info.dir();
    QStringList variants =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    variants.removeIf([&](const QString& name) {
        return name.compare(info.fileName(), Qt::CaseInsensitive) != 0;
    });
    return variants.size() == 1 ? dir.filePath(variants.front()) : path;
}

}  // namespace

TFormMain::TFormMain(QWidget* parent, vct::Io& io)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TFormMain>()), io_(io) {
    loadFormResources();
    ui_->setupUi(this);
    setUpWindow();
}

TFormMain::~TFormMain() = default;

void TFormMain::setUpWindow() {
    setWindowTitle(windowTitle().arg(QCoreApplication::applicationVersion()));
    setWindowIcon(applicationIcon());
    setFont(windowFont(12));
    ui_->StatusBar->setFont(QApplication::font(ui_->StatusBar));
    statusText_ = new QLabel(ui_->StatusBar);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    ui_->StatusBar->addWidget(statusText_, 1);
    ui_->Label1->adjustSize();
    ui_->BitBtnFileOpen->setIcon(folderGlyph());
    ui_->BitBtnFileOpen->setIconSize(QSize(16, 16));
    // The button shows only its glyph; a pointer and a screen reader still learn what it does.
    ui_->BitBtnFileOpen->setToolTip(QStringLiteral("VCTファイルを選ぶ"));
    ui_->BitBtnFileOpen->setAccessibleName(QStringLiteral("VCTファイルを選ぶ"));
    // A long path does not fit its field; the whole of it shows under the pointer.
    for (QLineEdit* field : {ui_->EditInput, ui_->EditOutDir})
        connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);
    keepButtonsVisible();
    ui_->MemoList->viewport()->setAcceptDrops(false);
    // Both context menus open the browser on the archive EditInput names.
    const auto archive = [this] { return ui_->EditInput->text(); };
    browser::offerBrowser(ui_->EditInput, archive);
    browser::offerBrowser(ui_->MemoList, archive);
    for (QPushButton* button : {ui_->BitBtnFileOpen, ui_->btnAbout, ui_->BtnAct})
        button->installEventFilter(this);
    connect(ui_->BitBtnFileOpen, &QPushButton::clicked, this, &TFormMain::BitBtnFileOpenClick);
    connect(ui_->btnAbout, &QPushButton::clicked, this, &TFormMain::btnAboutClick);
    connect(ui_->BtnAct, &QPushButton::clicked, this, [this] {
        BtnActClick();
        endIfCloseRequested();
    });
    ui_->EditInput->setFocus();
}

// A fresh dialog for every click: nothing of an earlier showing carries over, neither its size
// nor a completion list that a late directory listing would show again over the main window. The
// last choice is kept by the form.
std::unique_ptr<QFileDialog> TFormMain::makeOpenDialog() {
    auto dialog = std::make_unique<QFileDialog>(this);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    // Qt's own dialog behaves alike on every desktop; its name filters ignore letter case.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("VCT files (*.vct)"));
    dialog->setDefaultSuffix(DefaultSuffix);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!lastChosen_.isEmpty()) dialog->selectFile(lastChosen_);
    placeOpenDialog(*dialog);
    return dialog;
}

// The strips place their buttons at fixed positions; narrower than this, the window would cut
// them off. The right margin is the fields' left one.
void TFormMain::keepButtonsVisible() {
    int right = 0;
    for (QPushButton* button : {ui_->BitBtnFileOpen, ui_->btnAbout, ui_->BtnAct})
        right = std::max(right, button->geometry().right() + 1);
    setMinimumWidth(right + ui_->EditInput->x());
}

void TFormMain::BitBtnFileOpenClick() {
    const std::unique_ptr<QFileDialog> OpenDialog = makeOpenDialog();
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    lastChosen_ = openArchive(withExistingLetterCase(chosen.front()));
}

// Centred across the screen that shows the window, its top a third of the way down. The size is
// fixed first, so it is the one the dialog shows with; its frame, not known before it is shown,
// is taken to be as wide as the main window's.
void TFormMain::placeOpenDialog(QFileDialog& dialog) {
    dialog.adjustSize();
    const QSize framed = dialog.size() + frameGeometry().size() - size();
    const QRect free = screen()->availableGeometry();
    dialog.move(free.x() + (free.width() - framed.width()) / 2,
                free.y() + (free.height() - framed.height()) / 3);
}

QString TFormMain::openArchive(const QString& path) {
    // The full path, as a user reads it: "dir/../BG.VCT" typed into the dialog is "BG.VCT" beside
    // dir.
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    ui_->EditInput->setText(full);
    ui_->EditOutDir->setText(QString::fromStdString(vct::proposedOutputDir(full.toStdString())));
    return full;
}

void TFormMain::BtnActClick() {
    // A click during the run only asks it to stop.
    if (Busy) {
        vct::actClick(*this, Busy, StopRequested);
        return;
    }
    // A member that takes long to copy is painted, with all before it, before its copy starts;
    // one whose copy stalls gets what is held back painted after a frame.
    CopyWatch watch(io_, std::max(frameInterval_, std::chrono::milliseconds(1)), [this] {
        paintFrame();
        ui_->MemoList->repaint();
        statusText_->repaint();
    });
    vct::actClick(*this, Busy, StopRequested, {.io = &watch},
                  {.listed = [this](const vct::ListedMember& m) {
                      paintBeforeCopy_ = m.bytes > LongCopyBytes;
                  }});
    // A run has ended (this was not a stop click inside one): show what the throttle still holds.
    if (!Busy) paintFrame();
}

void TFormMain::btnAboutClick() {
    if (aboutBox_) aboutBox_->exec();
}

void TFormMain::endIfCloseRequested() {
    if (closeRequested_ && !Busy) close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (!Busy) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The run goes on; the window closes once its handler has returned.
    closeRequested_ = true;
    if (aboutBox_) aboutBox_->closeWhenOpened();
    event->ignore();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFile(event->mimeData())) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path) return;
    openArchive(*path);
    event->acceptProposedAction();
}

// Qt buttons outside dialogs take only Space; a focused button here takes Enter as well.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

std::string TFormMain::inputText() {
    return ui_->EditInput->text().toStdString();
}

std::string TFormMain::outDirText() {
    return ui_->EditOutDir->text().toStdString();
}

void TFormMain::setActCaption(std::string_view caption) {
    ui_->BtnAct->setText(fromUtf8(caption));
}

void TFormMain::clearList() {
    pendingLines_.clear();
    ui_->MemoList->clear();
}

void TFormMain::appendListLine(std::string_view line) {
    pendingLines_.append(fromUtf8(line));
}

void TFormMain::setStatusText(std::string_view text) {
    pendingStatus_ = fromUtf8(text);
    statusPending_ = true;
}

void TFormMain::showMessage(const vct::Message& message) {
    paintFrame();
    const vct::MessageText& text = vct::messageText(message);
    const bool warning = text.style == vct::MessageStyle::MB_ICONEXCLAMATION;
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::NoIcon, fromUtf8(text.caption),
                    fromUtf8(text.text), QMessageBox::Ok, this);
    box.setInformativeText(whereAndWhy(message));
    widenForDetails(box, messageBoxLimit(*screen()) - DetailsMargin);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TFormMain::processEvents() {
    // The throttle may hold back only members that copy quickly; one that takes long is shown,
    // with all before it, before its copy starts.
    if (paintBeforeCopy_ || !frameClock_.isValid() ||
        frameClock_.elapsed() >= frameInterval_.count())
        paintFrame();
    paintBeforeCopy_ = false;
    QCoreApplication::processEvents();
}

// Hands the waiting lines and status to their widgets; the next event processing paints them.
void TFormMain::paintFrame() {
    frameClock_.start();
    if (statusPending_) {
        statusText_->setText(pendingStatus_);
        statusPending_ = false;
    }
    if (!pendingLines_.isEmpty()) {
        ui_->MemoList->appendPlainText(pendingLines_.join(QLatin1Char('\n')));
        pendingLines_.clear();
    }
}
