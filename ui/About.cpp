#include "About.h"

#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "forms.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    loadFormResources();
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setFont(windowFont(12));
    for (QLabel* label : {Label1, Label2, Label3, Label4}) {
        label->setFont(windowFont(16));
        label->setStyleSheet(QStringLiteral("color: black"));
    }
    Label5->setFont(windowFont(15));
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5}) label->adjustSize();
    OKButton->setFocus();
}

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
    QDialog::showEvent(event);
    if (closeWhenOpened_) QTimer::singleShot(0, this, &QDialog::accept);
}

void TAboutBox::hideEvent(QHideEvent* event) {
    // Marks the position as chosen, so the next showing opens where this one was left.
    move(pos());
    QDialog::hideEvent(event);
}
