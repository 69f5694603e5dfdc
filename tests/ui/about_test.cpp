// The About box, and the application object's exception box.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "common/Application.h"
#include "common/forms.h"
#include "form_fixture.h"
#include "modal.h"
#include "quillmere_version.h"

namespace uitest {
namespace {

class About : public FormTest {
protected:
    void openAbout() { QTest::mouseClick(child<QPushButton>("btnAbout"), Qt::LeftButton); }
    QWidget* aboutChild(const char* name) {
        return about.findChild<QWidget*>(QString::fromLatin1(name));
    }
};

TEST_F(About, ShowsTitleVersionAndIconInAFixedBox) {
    QString focused, texts;
    QStringList cutOff;
    QPoint offCentre;
    bool fixed = false, iconShown = false;
    // Runs while the box is up. What it finds is kept in the locals above and checked once the box
    // has closed.
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        focused = QApplication::focusWidget()->objectName();
        // Every part of the form lies inside the box as shown, none cut off at an edge.
        for (QWidget* part : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!QRect(QPoint(), w->size()).contains(part->geometry()))
                cutOff << part->objectName();
        // Both centres are in screen coordinates, so the difference is how far the box stands from
        // the middle.
        offCentre = w->geometry().center() - w->screen()->geometry().center();
        // Equal minimum and maximum sizes leave nothing to resize; the title bar must not offer
        // minimizing or maximizing either.
        fixed = w->minimumSize() == w->maximumSize() &&
                !(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // Joined into one string, so that a single comparison checks both texts and which label
        // holds which.
        for (const char* name : {"Label1", "Label2"})
            texts += static_cast<QLabel*>(aboutChild(name))->text() + QLatin1Char('|');
        iconShown = !static_cast<QLabel*>(aboutChild("ImageAbout"))->pixmap().isNull();
        // Ends the box, without which the click in openAbout would not return.
        static_cast<QDialog*>(w)->accept();
    });
    openAbout();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(focused, QStringLiteral("OKButton"));
    EXPECT_TRUE(cutOff.isEmpty()) << cutOff.join(' ').toStdString();
    // The sum of the horizontal and vertical distances: 3 across and 3 down still passes, 4 and 3
    // does not.
    EXPECT_LE(offCentre.manhattanLength(), 6);  // the first showing, centred on the screen
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(texts, QStringLiteral("Quillmere|Version " QUILLMERE_VERSION "|"));
    EXPECT_FALSE(about.isVisible());
}

TEST_F(About, CarriesTheApplicationIconInItsTitleBar) {
    const QList<QSize> sizes = about.windowIcon().availableSizes();
    for (int s : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
}

// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(QColor a, QColor b) {
    // Each channel is made linear before the weighting, since stored colour values are not
    // proportional to light. The weights add up to 1, so white has luminance 1 and black 0.
    auto luminance = [](QColor c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette() {
    QPalette p;
    // The first entry names its type, and the list takes its element type from it; the bare braces
    // after it are converted to the same pair.
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                                {QPalette::WindowText, QColor(Qt::white)},
                                {QPalette::Base, QColor(0x2a, 0x2a, 0x2a)},
                                {QPalette::Text, QColor(Qt::white)},
                                {QPalette::Button, QColor(0x35, 0x35, 0x35)},
                                {QPalette::ButtonText, QColor(Qt::white)}})
        p.setColor(role, colour);
    return p;
}

struct PaletteCase {
    const char* name;
    // A function rather than a palette, so that the colours are made when the test runs and not
    // when the cases are listed.
    std::function<QPalette()> palette;
    bool black;  // the standard palette: Label1 to Label4 black, as designed
};
// Found by GoogleTest through the argument's type, so that a failure prints the case's name.
void PrintTo(const PaletteCase& c, std::ostream* os) {
    *os << c.name;
}

class Palettes : public ::testing::TestWithParam<PaletteCase> {};

// The colour a label's text is drawn in, and the face behind it (its most common colour).
std::pair<QColor, QColor> textAndFace(QLabel* label) {
    // Drawn off screen, so the box need not be shown for its colours to be read.
    const QImage shot = label->grab().toImage();
    std::map<QRgb, int> count;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++count[shot.pixel(x, y)];
    const QColor face =
        QColor::fromRgb(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                        })->first);
    // Smoothed letters have many shades between text and face; the one furthest from the face is
    // taken as the text's own. A label that draws nothing keeps the face colour, a contrast of 1,
    // which fails the test below.
    QColor text = face;
    for (const auto& [rgb, n] : count)
        if (contrast(QColor::fromRgb(rgb), face) > contrast(text, face))
            text = QColor::fromRgb(rgb);
    return {text, face};
}

TEST_P(Palettes, EveryLineStandsOutFromTheFaceBehindIt) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow. The checks between are all EXPECT, which go on after a failure and so reach
    // that line.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(GetParam().palette());
    {
        // Built after the palette is set, and gone at the end of the block, before the old one
        // returns.
        TAboutBox box;
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"}) {
            const auto [text, face] =
                textAndFace(box.findChild<QLabel*>(QString::fromLatin1(name)));
            // 4.5 is the least contrast WCAG's level AA asks of text of normal size.
            EXPECT_GE(contrast(text, face), 4.5) << name;
            if (GetParam().black && std::string(name) != "Label5") {
                EXPECT_EQ(text, QColor(Qt::black)) << name;
            }
        }
    }
    QApplication::setPalette(before);
}

INSTANTIATE_TEST_SUITE_P(
    About, Palettes,
    ::testing::Values(PaletteCase{"standard",
                                  [] { return QApplication::style()->standardPalette(); }, true},
                      PaletteCase{"dark", darkPalette, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows and columns where `image` differs from its most common colour.
QRect inkIn(const QImage& image) {
    std::map<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
    const QRgb face = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first;
    // Starts empty, and joining an empty rectangle with a pixel gives just that pixel. An image of
    // one colour therefore returns an empty rectangle.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != face) ink |= QRect(x, y, 1, 1);
    return ink;
}

// The label's text drawn with room all round: what the label shows when nothing is cut off.
QSize wholeInk(const QLabel& label) {
    // The text starts 20 pixels in, with its baseline at 60, so there is space on every side. Only
    // the size of the ink is returned, as its position here has nothing to do with the label's.
    QImage image(label.width() + 100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(label.font());
    painter.drawText(QPoint(20, 60), label.text());
    painter.end();
    return inkIn(image).size();
}

// The box built with one family standing in for the designed font.
class AboutFonts : public ::testing::TestWithParam<const char*> {
protected:
    // The substitutes are a table shared by the whole process. The old list is saved before it is
    // cleared, so that the destructor can restore it, and the test's family is then the only one
    // left. This has to happen before a TAboutBox is built, so the box is made in the test body.
    AboutFonts() {
        (void)windowFont(12);  // puts the program's own substitutes in place first
        saved_ = QFont::substitutes(DesignedFamily);
        QFont::removeSubstitutions(DesignedFamily);
        QFont::insertSubstitution(DesignedFamily, family());
    }
    ~AboutFonts() override {
        QFont::removeSubstitutions(DesignedFamily);
        QFont::insertSubstitutions(DesignedFamily, saved_);
    }
    QString family() const { return QString::fromLatin1(GetParam()); }

private:
    QStringList saved_;
};

TEST_P(AboutFonts, EveryTextIsWholeUncoveredAndClearOfTheOthers) {
    // Qt would quietly use another font for a missing family, and the test would then measure the
    // wrong one.
    if (!QFontDatabase::hasFamily(family())) GTEST_SKIP() << GetParam() << " is not installed";
    TAboutBox box;
    // The area inside the panel's frame; text that reaches onto the frame counts as running out.
    const QRect room = box.findChild<QFrame*>("Panel1")->contentsRect();
    const QRect icon = box.findChild<QLabel*>("ImageAbout")->geometry();
    EXPECT_EQ(icon, QRect(26, 43, 32, 32));
    // Where each label is to stand, from top to bottom. The x is compared exactly, while the y is
    // a limit that the ink must not rise above.
    const std::pair<const char*, QPoint> designed[] = {{"Label1", {24, 24}},
                                                       {"Label2", {96, 48}},
                                                       {"Label3", {40, 82}},
                                                       {"Label5", {40, 104}},
                                                       {"Label4", {64, 118}}};
    std::vector<std::pair<const char*, QRect>> inks;
    for (const auto& [name, at] : designed) {
        auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
        // Shows that the substitution took hold. The measurements after it would mean nothing in
        // another font, so the test stops here.
        ASSERT_EQ(QFontInfo(label->font()).family(), family()) << name;
        EXPECT_EQ(label->x(), at.x()) << name;
        // inkIn answers in the label's own coordinates; moving by the label's position makes
        // labels comparable. Ink at (1, 3) in a label at (24, 24) becomes (25, 27).
        const QRect ink = inkIn(label->grab().toImage()).translated(label->pos());
        EXPECT_GE(ink.top(), at.y()) << name;
        const QSize whole = wholeInk(*label);
        // The same text drawn with room to spare tells how large the ink should be; a label too
        // small for it shows less. One pixel of difference is allowed.
        EXPECT_LE(std::abs(ink.height() - whole.height()), 1) << name << " is cut off";
        EXPECT_LE(std::abs(ink.width() - whole.width()), 1) << name << " is cut off";
        EXPECT_TRUE(room.contains(ink)) << name << " runs out of the panel";
        EXPECT_FALSE(ink.intersects(icon)) << name << " is under the icon";
        // Compared only with the labels already measured, which covers each pair once: ten pairs
        // for five labels.
        for (const auto& [other, rect] : inks)
            EXPECT_FALSE(ink.intersects(rect)) << name << " runs into " << other;
        inks.push_back({name, ink});
    }
}

// The font made to the designed one's metrics, the CJK fallback, a Latin font.
INSTANTIATE_TEST_SUITE_P(About, AboutFonts,
                         ::testing::Values("IPAPGothic", "Noto Sans CJK JP", "DejaVu Sans"),
                         [](const auto& info) {
                             // GoogleTest allows no spaces in the name of a case: "Noto Sans CJK
                             // JP" becomes "NotoSansCJKJP".
                             QString name = QString::fromLatin1(info.param);
                             return name.remove(QLatin1Char(' ')).toStdString();
                         });

TEST(AboutFont, TheFontMadeToTheDesignedMetricsIsPreferredWhereInstalled) {
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAPGothic")))
        GTEST_SKIP() << "IPAPGothic (fonts-ipafont-gothic) is not installed";
    EXPECT_EQ(QFontInfo(windowFont(16)).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(About, EnterClosesEscapeDoesNot) {
    bool openAfterEscape = false;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        // The visibility is read between the two keys, so that it shows what Escape did alone;
        // Return then closes the box and lets openAbout return.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        openAfterEscape = w->isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    openAbout();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(answerer.seen.size(), 1u);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(About, TheCloseBoxClosesAndTheBoxReopensWhereItWasLeft) {
    QList<QPoint> shownAt;
    // Runs at each showing. The first moves the box before closing it; the second only records
    // where it came up, which must be the moved place.
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        shownAt.append(w->pos());
        if (shownAt.size() == 1) w->move(w->pos() + QPoint(40, 30));
        w->close();
    });
    openAbout();
    openAbout();
    ASSERT_EQ(shownAt.size(), 2);
    EXPECT_EQ(shownAt[1], shownAt[0] + QPoint(40, 30));
}

// Throws from its event handler the first time it gets an event.
class Thrower : public QObject {
public:
    int events = 0;
    bool event(QEvent* e) override {
        // Other events go to the base class uncounted, so that only those the test posts matter.
        if (e->type() != QEvent::User) return QObject::event(e);
        // Counted before throwing, so that the second event finds 2 and is handled normally.
        if (++events == 1) throw std::runtime_error("disk on fire");
        return true;
    }
};

TEST(Application, ExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    ModalAnswerer answerer(nullptr);
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The second event is the proof that the loop goes on: the count reaches 2 only if events are
    // still delivered after the exception.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    EXPECT_TRUE(QTest::qWaitFor([&] { return thrower.events == 2; }, PatienceMs));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].caption, QStringLiteral("Ui_tests"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("disk on fire"));
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
}

TEST(Application, TitleIsTheFileNameUpToItsFirstDot) {
    // The directory is left out before the first dot is looked for, so "a.b" does not matter and
    // "quill.mere.bin" gives "Quill". Capitals after the first letter are lowered, and a name that
    // starts with a dot leaves nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/quillmere", "Quillmere"},
        {"QUILLMERE.EXE", "Quillmere"},
        {"/opt/a.b/quill.mere.bin", "Quill"},
        {".hidden", ""},
    };
    for (const auto& [file, title] : cases)
        EXPECT_EQ(applicationTitle(QString::fromLatin1(file)), QString::fromLatin1(title)) << file;
}

}  // namespace
}  // namespace uitest
