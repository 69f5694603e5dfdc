// The About box, and the application object's exception box.
#include <QApplication>
#include <stdexcept>

#include "Application.h"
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
    QSize client;
    QPoint offCentre;
    bool fixed = false, iconShown = false;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
        focused = QApplication::focusWidget()->objectName();
        client = w->size();
        offCentre = w->geometry().center() - w->screen()->geometry().center();
        fixed = w->minimumSize() == w->maximumSize() &&
                !(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        for (const char* name : {"Label1", "Label2"})
            texts += static_cast<QLabel*>(aboutChild(name))->text() + QLatin1Char('|');
        iconShown = !static_cast<QLabel*>(aboutChild("ImageAbout"))->pixmap().isNull();
        static_cast<QDialog*>(w)->accept();
    });
    openAbout();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(focused, QStringLiteral("OKButton"));
    EXPECT_EQ(client, QSize(298, 205));
    EXPECT_LE(offCentre.manhattanLength(), 6);  // the first showing, centred on the screen
    EXPECT_TRUE(fixed);
    EXPECT_TRUE(iconShown);
    EXPECT_EQ(texts, QStringLiteral("Quillmere|Version " QUILLMERE_VERSION "|"));
    EXPECT_FALSE(about.isVisible());
}

TEST_F(About, EnterClosesEscapeDoesNot) {
    bool openAfterEscape = false;
    ModalAnswerer answerer(&form, [&](QWidget* w) {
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
        if (e->type() != QEvent::User) return QObject::event(e);
        if (++events == 1) throw std::runtime_error("disk on fire");
        return true;
    }
};

TEST(Application, ExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    ModalAnswerer answerer(nullptr);
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    EXPECT_TRUE(QTest::qWaitFor([&] { return thrower.events == 2; }, PatienceMs));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].caption, QStringLiteral("Ui_tests"));
    EXPECT_EQ(answerer.seen[0].text, QStringLiteral("disk on fire"));
    EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
}

TEST(Application, TitleIsTheFileNameUpToItsFirstDot) {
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
