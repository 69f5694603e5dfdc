#include "modal.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScopedValueRollback>

namespace uitest {

ModalAnswerer::ModalAnswerer(const TFormMain* form, std::function<void(QWidget*)> answer)
    : form_(form), answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { check(); });
    timer_.start(5);
}

void ModalAnswerer::check() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answering_ || !modal || !modal->isVisible()) return;
    const QScopedValueRollback busy(answering_, true);
    SeenModal s{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()};
    if (form_) s.actCaption = form_->findChild<QPushButton*>(QStringLiteral("BtnAct"))->text();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box) {
        s.text = box->text();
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
