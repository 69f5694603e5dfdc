#include "start.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include "common/translations.h"
#include "window.h"

namespace browser {

QWidget* browse(const QString& path) {
    auto* window = new TBrowser;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // A file it cannot open is said in a box, and another can be opened.
    if (!path.isEmpty()) window->openArchive(path);
    return window;
}

namespace {

// The entry goes below the field's own ones; it is greyed while the field names nothing.
void showWithBrowseEntry(QMenu* menu, QWidget* field, const QString& archive, QPoint at) {
    loadTranslation();
    menu->addSeparator();
    QAction* entry = menu->addAction(TBrowser::tr("Browse the Archive…"));
    entry->setObjectName(QStringLiteral("BrowseArchiveAction"));
    entry->setToolTip(TBrowser::tr("Open the browser on the archive named in this field"));
    entry->setEnabled(!archive.trimmed().isEmpty());
    QObject::connect(entry, &QAction::triggered, [archive] { browse(archive); });
    menu->exec(field->mapToGlobal(at));
    delete menu;
}

}  // namespace

void offerBrowser(QLineEdit* field, std::function<QString()> archive) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [=](QPoint at) {
        showWithBrowseEntry(field->createStandardContextMenu(), field, archive(), at);
    });
}

void offerBrowser(QPlainTextEdit* field, std::function<QString()> archive) {
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [=](QPoint at) {
        showWithBrowseEntry(field->createStandardContextMenu(at), field, archive(), at);
    });
}

}  // namespace browser
