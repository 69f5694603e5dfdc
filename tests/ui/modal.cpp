#include "modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScopedValueRollback>

namespace uitest {

namespace {

// A user answers a box only once it has the keyboard: the window manager (or the offscreen
// platform) activates a shown window later, through the event queue, and until then keys still
// go to the main window.
bool hasTheKeyboard(const QWidget* modal) {
    const QWidget* focus = QApplication::focusWidget();
    return QApplication::activeWindow() == modal && focus &&
           (focus == modal || modal->isAncestorOf(focus));
}

}  // namespace

ModalAnswerer::ModalAnswerer(const TFormMain* form, std::function<void(QWidget*)> answer)
    : form_(form), answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
    timer_.start(5);
}

void ModalAnswerer::check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answering_ || !modal || !modal->isVisible()) return;
    if (!hasTheKeyboard(modal)) {
        if (waitingFor_ != modal) {
            waitingFor_ = modal;
            waited_.start();
        }
        if (waited_.elapsed() < PatienceMs) return;
        ADD_FAILURE() << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\" never got the keyboard";
    }
    waitingFor_ = nullptr;
    const QScopedValueRollback busy(answering_, true);
    SeenModal s{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()};
    if (form_) s.actCaption = form_->findChild<QPushButton*>(QStringLiteral("BtnAct"))->text();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box) {
        s.text = box->text();
        s.informative = box->informativeText();
        s.icon = box->icon();
    }
    seen.push_back(s);
    if (answer_)
        answer_(modal);
    else if (box)
        box->button(QMessageBox::Ok)->click();
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->accept();
}

void post(std::function<void()> action) {
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

}  // namespace uitest
