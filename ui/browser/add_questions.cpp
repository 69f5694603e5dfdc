/*
 * Puts the questions that come up while files are added in modal boxes over the window, and turns
 * the button or name chosen into a plain value. Nothing is added or replaced here; the caller acts
 * on the answer.
 */
#include "add_questions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "rename_dialog.h"
#include "texts.h"

namespace browser {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("browser::AddQuestions", text);
}

}  // namespace

ClashAnswer askClash(QWidget* parent, const QString& name) {
    QMessageBox box(QMessageBox::Question, tr("Quillmere browser"),
                    tr("A member named %1 is in the archive already.").arg(name),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("AddClashBox"));
    box.setInformativeText(tr("Replace its bytes with the file's, or leave the file out?"));
    QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
    // Escape and closing the box count as Cancel, so both reach the last return.
    box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    box.setDefaultButton(replace);
    auto* all = new QCheckBox(tr("Do the same for the other files"));
    box.setCheckBox(all);
    box.exec();
    // The check box only widens Replace or Skip; ticked and then cancelled, the answer is still
    // plain Cancel.
    if (box.clickedButton() == replace)
        return all->isChecked() ? ClashAnswer::ReplaceAll : ClashAnswer::Replace;
    if (box.clickedButton() == skip)
        return all->isChecked() ? ClashAnswer::SkipAll : ClashAnswer::Skip;
    return ClashAnswer::Cancel;
}

std::optional<QString> askOtherName(QWidget* parent, const QString& file, const Refusal& why,
                                    std::function<Refusal(const QString&)> check) {
    RenameDialog dialog(QFileInfo(file).fileName(), std::move(check), parent);
    dialog.setWindowTitle(tr("Add under another name"));
    dialog.setToolTip(Texts::refusal(why));
    // An empty optional means the user gave up, which the caller can tell apart from a name.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.name();
}

}  // namespace browser
