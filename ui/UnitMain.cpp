#include "UnitMain.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <optional>

#include "About.h"
#include "forms.h"
#include "ui_UnitMain.h"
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

// The left half of the glyph is the folder, the right half its greyed form.
QIcon folderGlyph() {
    const QPixmap both(QStringLiteral(":/icons/folder-open.png"));
    const int half = both.width() / 2;
    QIcon icon;
    icon.addPixmap(both.copy(0, 0, half, both.height()), QIcon::Normal);
    icon.addPixmap(both.copy(half, 0, half, both.height()), QIcon::Disabled);
    return icon;
}

}  // namespace

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TFormMain>()) {
    loadFormResources();
    ui_->setupUi(this);
    setUpWindow();
    setUpOpenDialog();
}

TFormMain::~TFormMain() = default;

void TFormMain::setUpWindow() {
    setWindowTitle(windowTitle().arg(QCoreApplication::applicationVersion()));
    setFont(windowFont(12));
    ui_->StatusBar->setFont(QApplication::font(ui_->StatusBar));
    statusText_ = new QLabel(ui_->StatusBar);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    ui_->StatusBar->addWidget(statusText_, 1);
    ui_->Label1->adjustSize();
    ui_->BitBtnFileOpen->setIcon(folderGlyph());
    ui_->BitBtnFileOpen->setIconSize(QSize(16, 16));
    ui_->MemoList->viewport()->setAcceptDrops(false);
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

void TFormMain::setUpOpenDialog() {
    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Qt's own dialog behaves alike on every desktop; its name filters ignore letter case.
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::AnyFile);
    OpenDialog->setNameFilter(QStringLiteral("VCT files (*.vct)"));
    OpenDialog->setDefaultSuffix(QStringLiteral("VCT"));
    OpenDialog->setWindowModality(Qt::ApplicationModal);
}

void TFormMain::BitBtnFileOpenClick() {
    if (!lastChosen_.isEmpty()) OpenDialog->selectFile(lastChosen_);
    placeOpenDialog();
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    lastChosen_ = openArchive(chosen.front());
}

// Centred across the screen that shows the window, its top a third of the way down.
void TFormMain::placeOpenDialog() {
    const QRect free = screen()->availableGeometry();
    const QSize size = OpenDialog->size().expandedTo(OpenDialog->sizeHint());
    OpenDialog->move(free.x() + (free.width() - size.width()) / 2,
                     free.y() + (free.height() - size.height()) / 3);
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
    vct::actClick(*this, Busy, StopRequested);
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
    const vct::MessageText& text = vct::messageText(message.id);
    const bool warning = text.style == vct::MessageStyle::MB_ICONEXCLAMATION;
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::NoIcon, fromUtf8(text.caption),
                    fromUtf8(text.text), QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TFormMain::processEvents() {
    if (!frameClock_.isValid() || frameClock_.elapsed() >= frameInterval_.count()) paintFrame();
    QCoreApplication::processEvents();
}

// Hands the waiting lines and status to their widgets; the next event processing paints them.
void TFormMain::paintFrame() {
    frameClock_.start();
    if (!pendingLines_.isEmpty()) {
        ui_->MemoList->appendPlainText(pendingLines_.join(QLatin1Char('\n')));
        pendingLines_.clear();
    }
    if (statusPending_) {
        statusText_->setText(pendingStatus_);
        statusPending_ = false;
    }
}
