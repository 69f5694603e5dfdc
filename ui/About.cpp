#include "About.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "forms.h"
#include "ui_About.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    loadFormResources();
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setFont(windowFont(12));
    ui_->Label2->setText(ui_->Label2->text().arg(QCoreApplication::applicationVersion()));
    // The labels take the palette's text colour, black on the standard face colour: a pinned black
    // would vanish on a dark desktop's face colour.
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4})
        label->setFont(windowFont(16));
    ui_->Label5->setFont(windowFont(15));
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5})
        label->adjustSize();
    setWindowIcon(applicationIcon());
    ui_->OKButton->setFocus();
}

// Drawn from the icon for the pixel ratio of the screen it opens on, so it stays sharp at 2x.
void TAboutBox::showIcon() {
    ui_->ImageAbout->setPixmap(
        windowIcon().pixmap(ui_->ImageAbout->size(), ui_->ImageAbout->devicePixelRatioF()));
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::closeWhenOpened() {
    closeWhenOpened_ = true;
    if (isVisible()) accept();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button, so Escape closes nothing.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Qt would centre a box without a parent on the active window; the first showing takes the
    // screen's centre instead, later ones keep the position the box was left at.
    if (!placed_) {
        placed_ = true;
        move(screen()->geometry().center() - rect().center());
    }
    showIcon();
    QDialog::showEvent(event);
    if (closeWhenOpened_) QTimer::singleShot(0, this, &QDialog::accept);
}

void TAboutBox::hideEvent(QHideEvent* event) {
    // Marks the position as chosen, so the next showing opens where this one was left.
    move(pos());
    QDialog::hideEvent(event);
}
