// Answers modal windows the way a user would, and remembers what each one showed.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "UnitMain.h"

namespace uitest {

struct SeenModal {
    QString className;
    QString caption;
    QString text;                                  // a message box's text
    QString informative;                           // and its informative text
    QMessageBox::Icon icon = QMessageBox::NoIcon;  // a message box's icon
    QString actCaption;                            // BtnAct's caption while it was open
};

class ModalAnswerer {
public:
    // `answer` closes the widget; without one, message boxes get OK and dialogs are accepted. A
    // modal is answered only once it is the active window and holds the focus.
    explicit ModalAnswerer(const TFormMain* form, std::function<void(QWidget*)> answer = {});

    std::vector<SeenModal> seen;

private:
    void check();

    const TFormMain* form_;
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answering_ = false;               // an answer may run an event loop of its own
    const QWidget* waitingFor_ = nullptr;  // shown, but without the keyboard yet
    QElapsedTimer waited_;
};

// How long a test waits for what a loaded machine may delay: a window's activation, a directory
// listing. Waits end as soon as their condition holds, so only a failing test pays it.
constexpr int PatienceMs = 20000;

// Runs `action` from the event queue, so it happens inside the next event processing.
void post(std::function<void()> action);

}  // namespace uitest
