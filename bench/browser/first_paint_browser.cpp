// The browser as `quillmere --browse ARCHIVE` starts it, ending at the first paint of its table:
// the same libraries, the same start. vct_first_paint_browser ARCHIVE
#include <QAbstractScrollArea>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include "browser/start.h"
#include "common/Application.h"
#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    describeApplication();
    if (argc < 2) return 2;
    // Remembered where the user's own recent archives are not.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QWidget* window = browser::browse(QString::fromLocal8Bit(argv[1]));
    auto* table =
        window ? window->findChild<QAbstractScrollArea*>(QStringLiteral("MemberTable")) : nullptr;
    if (!table) {
        std::fputs("vct_first_paint_browser: no table\n", stderr);
        return 1;
    }
    new QuitAtFirstPaint(table->viewport());
    return app.exec();
}
