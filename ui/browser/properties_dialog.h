// Archive ▸ Properties: what the archive file is, as it was opened, in one dialog.
#pragma once

#include <QDialog>

class QFormLayout;

namespace browser {

class Session;

class PropertiesDialog : public QDialog {
    Q_OBJECT

public:
    // Its path, kind and header bytes, its members' count and sizes, the bytes no member holds,
    // when the file was last changed, and what a check finds in it.
    PropertiesDialog(const Session& session, QWidget* parent = nullptr);

private:
    // A value the user can select and copy, named `name` for the tests and for assistive tools.
    void addRow(const QString& label, const QString& value, const char* name);

    QFormLayout* form_;
};

}  // namespace browser
