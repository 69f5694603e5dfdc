// What a screen reader says of the browser's controls: each one it can reach has a name, and the
// zoom buttons say what they do rather than their signs.
#include <QAbstractButton>
#include <QAccessible>
#include <QToolButton>

#include "browser_fixture.h"

namespace uitest {
namespace {

using BrowserAccessibility = BrowserTest;

// What assistive technology reads as the widget's name: its accessible name, or its text.
QString spokenName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// Every widget of the window a person reaches with the keyboard or the mouse that has no name,
// by its class and object name.
QStringList unnamedControls(QWidget& window) {
    QStringList unnamed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // A menu is its own window, and its entries are its actions' texts.
        if (w->isWindow()) continue;
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w);
        if (control && spokenName(w).isEmpty())
            unnamed << QStringLiteral("%1 '%2'").arg(
                QString::fromLatin1(w->metaObject()->className()), w->objectName());
    }
    return unnamed;
}

TEST_F(BrowserAccessibility, EveryControlHasANameEmptyAndWithAnArchiveShown) {
    EXPECT_EQ(unnamedControls(browser), QStringList()) << "the empty browser";
    open(writeSample());
    previewOf(QStringLiteral("README.TXT"));
    EXPECT_EQ(unnamedControls(browser), QStringList()) << "an archive open";
}

TEST_F(BrowserAccessibility, ControlsWhosePurposeIsNotInTheirNameAreDescribed) {
    for (const char* name :
         {"MemberTable", "ThumbnailView", "FilterEdit", "FindingsBanner", "PreviewFit",
          "PreviewActualSize", "PreviewZoomIn", "PreviewZoomOut"}) {
        QWidget* w = child<QWidget>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
        EXPECT_FALSE(w->accessibleDescription().isEmpty()) << name;
    }
}

TEST_F(BrowserAccessibility, ZoomButtonsAreNamedInWords) {
    const struct {
        const char* button;
        const char* spoken;
    } cases[] = {
        {"PreviewZoomIn", "Zoom in"},
        {"PreviewZoomOut", "Zoom out"},
        {"PreviewFit", "Fit"},
        {"PreviewActualSize", "Actual size"},
    };
    for (const auto& c : cases) {
        auto* b = child<QToolButton>(c.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(spokenName(b), QString::fromLatin1(c.spoken)) << c.button;
    }
}

}  // namespace
}  // namespace uitest
