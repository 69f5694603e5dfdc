/*
 * Asks for a new name and judges it at each change of the text. The constructor builds the field,
 * the byte count, the reason and the buttons; recheck then sets the count, the reason and OK from
 * the typed text and the check passed in. The caller reads the result through name().
 */
#include "rename_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts.h"
#include "vct/cp932.h"
#include "vct/vct_format.h"

namespace browser {

RenameDialog::RenameDialog(const QString& name, std::function<Refusal(const QString&)> check,
                           QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
    setObjectName(QStringLiteral("RenameDialog"));
    setWindowTitle(tr("Rename"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("New name for %1:").arg(visibleName(name)));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    edit_ = new QLineEdit(name);
    edit_->setObjectName(QStringLiteral("RenameEdit"));
    edit_->setAccessibleName(tr("New name"));
    edit_->setMinimumWidth(420);
    label->setBuddy(edit_);
    layout->addWidget(edit_);
    bytes_ = new QLabel;
    bytes_->setObjectName(QStringLiteral("RenameBytes"));
    layout->addWidget(bytes_);
    why_ = new QLabel;
    why_->setObjectName(QStringLiteral("RenameWhy"));
    why_->setTextFormat(Qt::PlainText);
    why_->setWordWrap(true);
    // Room for a reason of two lines from the start: the dialog does not jump as one types.
    why_->setMinimumHeight(2 * why_->fontMetrics().lineSpacing());
    why_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(why_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(edit_, &QLineEdit::textChanged, this, &RenameDialog::recheck);
    // The stem is what one renames; the extension says the type and mostly stays.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "BG01.PCX" has its dot at 4, so "BG01" is selected. With no dot, or just a leading one as in
    // ".cfg", the whole name is.
    edit_->setSelection(0, dot > 0 ? dot : name.size());
    // The field got its text before textChanged was connected, so the first check is run by hand,
    // once the widgets it sets exist.
    recheck();
}

QString RenameDialog::name() const {
    return edit_->text();
}

void RenameDialog::recheck() {
    const QString typed = edit_->text();
    // The stem ends at the last dot: "A.B.C" counts the 3 bytes of "A.B". They are CP932 bytes,
    // where a kanji takes two; text that does not convert leaves the count blank.
    const qsizetype dot = typed.lastIndexOf(QLatin1Char('.'));
    const std::optional<std::string> stem =
        vct::cp932::fromUtf8(typed.left(dot < 0 ? typed.size() : dot).toStdString());
    bytes_->setText(stem ? tr("%1 of %2 bytes before the dot")
                               .arg(Texts::number(std::int64_t(stem->size())),
                                    Texts::number(std::int64_t(vct::MaxStemLength)))
                         : QString());
    const Refusal refused = check_(typed);
    why_->setText(refused ? Texts::refusal(refused) : QString());
    // An empty name keeps OK off whatever check_ says.
    ok_->setEnabled(!refused && !typed.isEmpty());
}

}  // namespace browser
