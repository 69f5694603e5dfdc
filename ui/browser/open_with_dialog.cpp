/*
 * A modal dialog that lets the user pick a listed application or type a command, and returns the
 * one chosen. The constructor wires the list and the command line so that using one clears the
 * other, and Open is enabled only while either holds something. Once the dialog is accepted, the
 * choice is read back from the widgets, where a typed command wins over the list.
 */
#include "open_with_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
    // A new pixmap's contents are uninitialised, so it must be filled before use.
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
    // Both values go into one arg() call, so a "%2" inside the member's name is not taken for a
    // placeholder. Plain text, set next, keeps markup in the name from being rendered.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("ApplicationList"));
    list_->setIconSize({24, 24});
    for (const Application& app : applications_) {
        // Passing list_ appends the item, so row n shows applications_[n]. choice() relies on
        // this; sorting or filtering the list would break it.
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
    layout->addWidget(command_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    open_ = buttons->addButton(tr("Open"), QDialogButtonBox::AcceptRole);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // One choice at a time: typing a command leaves the list, picking from the list clears it.
    const auto update = [this] {
        open_->setEnabled(!command_->text().trimmed().isEmpty() || list_->currentItem());
    };
    // textEdited fires for the user's typing but not for clear(), so the list's handler below can
    // empty the command without coming back here.
    connect(command_, &QLineEdit::textEdited, this, [this, update] {
        list_->setCurrentItem(nullptr);
        list_->clearSelection();
        update();
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this, update] {
        // Clearing the list from the handler above also lands here, with nothing selected; without
        // this test it would wipe the command being typed.
        if (!list_->selectedItems().isEmpty()) command_->clear();
        update();
    });
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // Preselects the first application, so Open works at once; with no applications the command
    // line gets the focus instead.
    if (list_->count() > 0) list_->setCurrentRow(0);
    (list_->count() > 0 ? static_cast<QWidget*>(list_) : command_)->setFocus();
    open_->setDefault(true);
    // Needed for an empty list, where no selection signal has run: Open then starts disabled.
    update();
}

OpenWithDialog::Choice OpenWithDialog::choice() const {
    const int row = list_->currentItem() ? list_->currentRow() : -1;
    // A command of only spaces counts as none. With neither a command nor a row, the result holds
    // no application and an empty command, which ask() turns into nullopt.
    if (command_->text().trimmed().isEmpty() && row >= 0) return {applications_.at(row), {}};
    return {std::nullopt, command_->text().trimmed()};
}

std::optional<OpenWithDialog::Choice> OpenWithDialog::ask(const QString& name,
                                                          const QMimeType& type,
                                                          const QList<Application>& applications,
                                                          QWidget* parent) {
    OpenWithDialog dialog(name, type, applications, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const Choice chosen = dialog.choice();
    if (!chosen.application && chosen.command.isEmpty()) return std::nullopt;
    return chosen;
}

}  // namespace browser
