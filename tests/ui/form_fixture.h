// A shown main window with its About box, a scratch directory, and its widgets by name.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "About.h"
#include "UnitMain.h"
#include "printers.h"
#include "support/temp_dir.h"

namespace uitest {

// A picture of the resources, in the format pixmaps give back, for comparing pixels.
inline QImage resourceImage(const char* path) {
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

class FormTest : public ::testing::Test {
protected:
    FormTest() {
        form.setAboutBox(&about);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    template <typename T>
    T* child(const char* name) {
        T* w = form.findChild<T*>(QString::fromLatin1(name));
        if (!w) ADD_FAILURE() << "no child " << name;
        return w;
    }
    QLineEdit* input() { return child<QLineEdit>("EditInput"); }
    QLineEdit* outDir() { return child<QLineEdit>("EditOutDir"); }
    QPlainTextEdit* list() { return child<QPlainTextEdit>("MemoList"); }
    QPushButton* act() { return child<QPushButton>("BtnAct"); }
    QString status() { return child<QLabel>("StatusText")->text(); }
    QStringList lines() {
        return list()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString path(const std::string& name) { return QString::fromStdString((dir / name).string()); }
    void setFields(const QString& archive, const QString& out) {
        input()->setText(archive);
        outDir()->setText(out);
    }

    vct::testing::TempDir dir;
    TFormMain form;
    TAboutBox about;
};

}  // namespace uitest
