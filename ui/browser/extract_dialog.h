// Asks where members go: a directory path, proposed beside the archive, with a button to browse.
#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

namespace browser {

class ExtractDialog : public QDialog {
    Q_OBJECT

public:
    ExtractDialog(const QString& proposed, std::size_t count, QWidget* parent);
    QString directory() const;

    // The chosen directory, or nothing when the user cancels.
    static std::optional<QString> ask(const QString& proposed, std::size_t count, QWidget* parent);

private:
    void browse();

    QLineEdit* directory_ = nullptr;
};

}  // namespace browser
