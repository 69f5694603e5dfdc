/*
 * Lets the user pick what opens a member and hands the pick back as a Choice. `ask` runs the
 * dialog modally, reads `choice` once it is accepted, and registers the application as the type's
 * default when the box was ticked. The list and the command line exclude each other: handlers set
 * up in the constructor clear one when the other is used and then refresh the buttons, so `choice`
 * only has to see which one is filled.
 */
#include "open_with_dialog.h"

#include <glib.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace browser {

namespace {

QIcon iconOf(const Application& app, int size) {
    // Icon= names a theme icon, or a file by its absolute path.
    QIcon icon = QFileInfo(app.icon).isAbsolute() ? QIcon(app.icon) : QIcon::fromTheme(app.icon);
    if (!icon.isNull()) return icon;
    // Room for one all the same, so that every name starts at the same place.
    QPixmap blank(size, size);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

OpenWithDialog::OpenWithDialog(const QString& name, const QMimeType& type,
                               QList<Application> applications, QWidget* parent)
    : QDialog(parent), applications_(std::move(applications)) {
    setObjectName(QStringLiteral("OpenWithDialog"));
    setWindowTitle(tr("Open With"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Open %1 (%2) with:").arg(name, type.comment()));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("ApplicationList"));
    list_->setIconSize({24, 24});
    // Rows are added in the order of `applications_` and must stay in it: `choice` uses the row as
    // an index into that list, so sorting the widget would return the wrong application.
    for (const Application& app : applications_) {
        auto* item = new QListWidgetItem(iconOf(app, list_->iconSize().width()), app.name, list_);
        item->setToolTip(app.exec);
    }
    layout->addWidget(list_, 1);
    if (applications_.isEmpty()) {
        list_->hide();
        layout->addWidget(new QLabel(
            tr("No application is registered for files of the type %1.").arg(type.name())));
    }
    auto* typed = new QLabel(tr("Or type a command; the file is given as its last argument:"));
    layout->addWidget(typed);
    command_ = new QLineEdit;
    command_->setObjectName(QStringLiteral("CommandEdit"));
    command_->setPlaceholderText(tr("program --option"));
    command_->setMinimumWidth(420);
    typed->setBuddy(command_);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(command_, 1);
    auto* browse = new QPushButton(tr("&Browse…"));
    browse->setObjectName(QStringLiteral("BrowseProgram"));
    commandRow->addWidget(browse);
    layout->addLayout(commandRow);
    // Any program at all, also one no desktop entry names; quoted, so that a path with spaces
    // stays one word of the command.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString program =
            QFileDialog::getOpenFileName(this, tr("Choose a Program"), QStringLiteral("/usr/bin"));
        if (program.isEmpty()) return;
        // The path /opt/my app/run becomes '/opt/my app/run'. GLib allocates the result, so it is
        // copied into a QString and then released with g_free.
        char* quoted = g_shell_quote(program.toUtf8().constData());
        command_->setText(QString::fromUtf8(quoted));
        g_free(quoted);
        // setText does not emit textEdited, so it is sent by hand; its handler then clears the
        // list's selection and updates the buttons as if the command had been typed.
        Q_EMIT command_->textEdited(command_->text());
        activateWindow();
        command_->setFocus();
    });
    makeDefault_ = new QCheckBox(tr("&Always open files of the type %1 with it").arg(type.name()));
    makeDefault_->setObjectName(QStringLiteral("MakeDefaultBox"));
    layout->addWidget(makeDefault_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    open_ = buttons->addButton(tr("Open"), QDialogButtonBox::AcceptRole);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // One choice at a time: typing a command leaves the list, picking from the list clears it.
    const auto update = [this] {
        // Blanks alone count as no command, here as in `choice`, so Open is enabled exactly when
        // `choice` would return something.
        open_->setEnabled(!command_->text().trimmed().isEmpty() || list_->currentItem());
        // Only an application with a desktop entry can be what the desktop opens a type with.
        makeDefault_->setEnabled(command_->text().trimmed().isEmpty() && list_->currentItem());
        // Unchecked as well as disabled, since `choice` reads isChecked and a tick left from an
        // earlier pick would otherwise come back with the next one.
        if (!makeDefault_->isEnabled()) makeDefault_->setChecked(false);
    };
    connect(command_, &QLineEdit::textEdited, this, [this, update] {
        // This makes the list report a changed selection, whose handler finds nothing selected and
        // so leaves the command being typed alone.
        list_->setCurrentItem(nullptr);
        list_->clearSelection();
        update();
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this, update] {
        // clear() emits textChanged but not textEdited, so the handler above does not run and the
        // new selection stays.
        if (!list_->selectedItems().isEmpty()) command_->clear();
        update();
    });
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // With applications, the first is preselected and can be opened at once; without, the command
    // line gets the focus and the last update leaves Open disabled until something is typed.
    if (list_->count() > 0) list_->setCurrentRow(0);
    (list_->count() > 0 ? static_cast<QWidget*>(list_) : command_)->setFocus();
    open_->setDefault(true);
    update();
}

OpenWithDialog::Choice OpenWithDialog::choice() const {
    const int row = list_->currentItem() ? list_->currentRow() : -1;
    // With a command typed, the row is ignored and the default box is reported as off, so
    // makeDefault is only true beside an application. `ask` relies on that when it reads the
    // application's id.
    if (command_->text().trimmed().isEmpty() && row >= 0)
        return {applications_.at(row), {}, makeDefault_->isChecked()};
    return {std::nullopt, command_->text().trimmed(), false};
}

std::optional<OpenWithDialog::Choice> OpenWithDialog::ask(const QString& name,
                                                          const QMimeType& type,
                                                          const QList<Application>& applications,
                                                          QWidget* parent) {
    OpenWithDialog dialog(name, type, applications, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const Choice chosen = dialog.choice();
    // Accepted with neither counts as cancelled, so a caller gets an application or a command that
    // is not empty.
    if (!chosen.application && chosen.command.isEmpty()) return std::nullopt;
    if (chosen.makeDefault) {
        // The file is opened all the same: only the lasting choice failed.
        const QString failure = ApplicationIndex().setDefault(chosen.application->id, type.name());
        if (!failure.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, tr("Open With"),
                            tr("%1 cannot be made what opens files of the type %2.")
                                .arg(chosen.application->name, type.name()),
                            QMessageBox::Ok, parent);
            box.setObjectName(QStringLiteral("MakeDefaultFailedBox"));
            box.setInformativeText(failure);
            box.exec();
        }
    }
    return chosen;
}

}  // namespace browser
