/*
 * Builds a small modal form around one line edit, whose text is the dialog's whole result. The
 * static ask() creates the dialog on the stack, runs it, and reads directory() once it has been
 * accepted. Browsing only rewrites the edit, so a picked path can still be changed by hand or
 * dropped with Cancel.
 */
#include "extract_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts.h"

namespace browser {

ExtractDialog::ExtractDialog(const QString& proposed, std::size_t count, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ExtractDialog"));
    setWindowTitle(tr("Extract"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        count == 1
            ? tr("Write 1 member into the directory:")
            : tr("Write %1 members into the directory:").arg(Texts::number(std::int64_t(count)))));
    auto* row = new QHBoxLayout;
    directory_ = new QLineEdit(proposed);
    directory_->setObjectName(QStringLiteral("ExtractDirectory"));
    directory_->setMinimumWidth(420);
    auto* browse = new QPushButton(tr("Browse…"));
    connect(browse, &QPushButton::clicked, this, &ExtractDialog::browse);
    row->addWidget(directory_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addWidget(
        new QLabel(tr("A missing directory is created; you are asked before a file "
                      "already in it is replaced.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // AcceptRole makes a click on this button raise the box's accepted signal, which ends exec()
    // with Accepted.
    QPushButton* extract = buttons->addButton(tr("Extract"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    // Only once the button is inside the dialog does it take Return; before, the dialog would
    // hand Return to the first button after the field, Browse.
    browse->setAutoDefault(false);
    extract->setDefault(true);
}

QString ExtractDialog::directory() const {
    return directory_->text();
}

// Starts from the text now in the field and puts the first selected directory back into it; when
// the chooser is cancelled, the field keeps what it had.
void ExtractDialog::browse() {
    QFileDialog dialog(this, tr("Extract into"), directory_->text());
    dialog.setObjectName(QStringLiteral("ExtractBrowseDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        directory_->setText(dialog.selectedFiles().front());
}

std::optional<QString> ExtractDialog::ask(const QString& proposed, std::size_t count,
                                          QWidget* parent) {
    ExtractDialog dialog(proposed, count, parent);
    // Accepting with an empty field counts as cancelling, so a returned value is never an empty
    // path. The text is otherwise passed on as typed, neither trimmed nor checked for existence.
    if (dialog.exec() != QDialog::Accepted || dialog.directory().isEmpty()) return std::nullopt;
    return dialog.directory();
}

}  // namespace browser
