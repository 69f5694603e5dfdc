// Rename: the new name is checked as it is typed, as the archive's rules take it, with the reason
// and the stem's bytes shown under the field and OK only for a name that can go in.
#pragma once

#include <QDialog>
#include <functional>

#include "session.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace browser {

class RenameDialog : public QDialog {
    Q_OBJECT

public:
    // `check` says why a name cannot be the member's (or nothing when it can).
    RenameDialog(const QString& name, std::function<Refusal(const QString&)> check,
                 QWidget* parent = nullptr);

    QString name() const;

private:
    void recheck();

    std::function<Refusal(const QString&)> check_;
    QLineEdit* edit_;
    QLabel* why_;
    QLabel* bytes_;
    QPushButton* ok_;
};

}  // namespace browser
