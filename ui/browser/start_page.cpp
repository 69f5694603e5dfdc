/*
 * Lays out a page with a hint, an Open button and a list of recent archives. The constructor
 * builds the fixed part once and leaves the list to refresh(), which can run again whenever the
 * remembered archives have changed. Every button ends in the one callback given to the
 * constructor, with an empty path or with the path of its archive.
 */
#include "start_page.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "layout_memory.h"
#include "session.h"

namespace browser {

StartPage::StartPage(std::function<void(const QString&)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("StartPage"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    auto* hint = new QLabel(tr("Open a VCT archive to see what it holds, or drop one here."));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* button = new QPushButton(tr("Open an Archive…"));
    button->setObjectName(QStringLiteral("StartOpen"));
    button->setAccessibleDescription(tr("Choose a VCT archive to browse"));
    connect(button, &QPushButton::clicked, this, [this] { open_({}); });
    column->addWidget(button, 0, Qt::AlignCenter);
    recent_ = new QVBoxLayout;
    column->addLayout(recent_);
    // The stretches 1, 3 and 1 give the column three fifths of the width, centred; above and below
    // it the spare height is shared 1 to 2, so it sits a little above the middle.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column, 3);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    refresh();
}

void StartPage::refresh() {
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so both go here.
    while (QLayoutItem* item = recent_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList paths = LayoutMemory::recent();
    if (paths.isEmpty()) return;
    auto* heading = new QLabel(tr("Opened lately:"));
    recent_->addWidget(heading);
    for (const QString& path : paths) {
        // One line each, the directory shortened in its middle: eight fit any window.
        const QString dir =
            fontMetrics().elidedText(visibleName(QFileInfo(path).path()), Qt::ElideMiddle,
                                     40 * fontMetrics().averageCharWidth());
        // Both blanks are filled in one call, so a "%2" within a file name stays as it is. The
        // label shows the cleaned-up name, while the click passes on the path itself.
        auto* entry =
            new QPushButton(tr("%1   in %2").arg(visibleName(QFileInfo(path).fileName()), dir));
        entry->setFlat(true);
        entry->setStyleSheet(QStringLiteral("text-align: left"));
        entry->setToolTip(visibleName(path));
        entry->setObjectName(QStringLiteral("StartRecent"));
        entry->setAccessibleName(tr("Open %1").arg(visibleName(path)));
        connect(entry, &QPushButton::clicked, this, [this, path] { open_(path); });
        recent_->addWidget(entry);
    }
}

}  // namespace browser
