// Asks what opens a member: one of the applications registered for its type (from now on, when
// asked), or a typed command, or any program picked from the disk.
#pragma once

#include <QDialog>
#include <QMimeType>
#include <optional>

#include "applications.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace browser {

class OpenWithDialog : public QDialog {
    Q_OBJECT

public:
    struct Choice {
        std::optional<Application> application;
        QString command;           // typed, when no application is chosen
        bool makeDefault = false;  // the application opens such files from now on
    };

    OpenWithDialog(const QString& name, const QMimeType& type, QList<Application> applications,
                   QWidget* parent);
    Choice choice() const;

    // What the user chose, or nothing when they cancelled.
    static std::optional<Choice> ask(const QString& name, const QMimeType& type,
                                     const QList<Application>& applications, QWidget* parent);

private:
    QList<Application> applications_;
    QListWidget* list_ = nullptr;
    QLineEdit* command_ = nullptr;
    QPushButton* open_ = nullptr;
    QCheckBox* makeDefault_ = nullptr;
};

}  // namespace browser
