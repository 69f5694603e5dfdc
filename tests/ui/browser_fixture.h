// A shown browser, a scratch directory, the sample archive the browser tests open, and the
// browser's widgets by name.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/member_table.h"
#include "browser/preview_pane.h"
#include "browser/window.h"
#include "modal.h"
#include "printers.h"
#include "support/media_bytes.h"
#include "support/temp_dir.h"

namespace uitest {

struct SampleMember {
    std::string stem, ext;  // code page 932 bytes
    std::string bytes;
    std::string name;  // as extraction names its file (UTF-8)
    const char* type;  // as the table shows it
};

// A picture of each kind, a sound of each kind, a UTF-8 and a code page 932 text, and bytes of
// no kind, all readable.
std::vector<SampleMember> sampleMembers();

std::string pngBytes(int width, int height);
std::string bmpBytes(int width, int height);
std::string jpegBytes(int width, int height);
using vct::testing::oggVorbisBytes;
using vct::testing::wavBytes;
std::string cp932(const std::string& utf8);

// The sample archive's header bytes after the four leading ones: kept by a save.
constexpr const char* SampleHeader = "QUILLMERE-HDR-16";

// Chooses `files` (all in one directory) in a file dialog as a user types them, and presses Enter.
void typeInto(QWidget* fileDialog, const std::vector<std::filesystem::path>& files);

// How a test answers the browser's dialogs.
struct Answers {
    std::vector<std::filesystem::path> files;  // chosen in a file dialog
    QString text;                              // typed into the rename dialog
    std::filesystem::path out;    // typed into the extract dialog; empty keeps what it proposes
    QString* proposed = nullptr;  // gets what the extract dialog proposes
    // The buttons pressed, in turn, when an extraction asks about a file already there.
    QStringList existing;
    QStringList* asked = nullptr;  // gets the files it asked about
    QStringList* facts = nullptr;  // gets what it said about each, its informative text
};

// Waits until the job `window` started has reported back, its boxes answered.
inline bool idle(const TBrowser& window) {
    return QTest::qWaitFor([&] { return !window.busy(); }, PatienceMs);
}

class BrowserTest : public ::testing::Test {
protected:
    BrowserTest();

    // Writes the sample archive (kind 0) and returns its path.
    std::filesystem::path writeSample(const std::string& name = "SAMPLE.VCT");
    // Opens `path` and waits for nothing: the table is filled at once.
    void open(const std::filesystem::path& path);

    template <typename T>
    T* child(const char* name) {
        T* w = browser.findChild<T*>(QString::fromLatin1(name));
        if (!w) ADD_FAILURE() << "no child " << name;
        return w;
    }
    browser::MemberTable* table() { return child<browser::MemberTable>("MemberTable"); }
    browser::PreviewPane* pane() { return child<browser::PreviewPane>("Preview"); }
    QAbstractItemModel* view() { return table()->model(); }
    QAction* action(const char* name) { return child<QAction>(name); }
    QString status() { return child<QLabel>("StatusText")->text(); }

    // The texts of one column, top to bottom as shown.
    QStringList column(int column, int role = Qt::DisplayRole);
    QStringList names() { return column(browser::MemberModel::NameColumn); }
    // The shown row of the member named `name`; fails the test when there is none.
    int rowOf(const QString& name);
    // Selects exactly these members, the first one current.
    void select(const QStringList& names);
    // Selects `name` and waits until its preview is shown.
    void previewOf(const QString& name);

    // Triggers the action `name` and answers each dialog from `answers` and each box with OK.
    // Returns what the boxes said, their text and informative text on two lines.
    QStringList act(const char* name, const Answers& answers = {});

    QString path(const std::string& name) { return QString::fromStdString((dir / name).string()); }

    vct::testing::TempDir dir;
    TBrowser browser;
    // Qt's checks of every signal the models send, in every browser test: a wrong row count or
    // a change outside begin/end ends the test.
    QAbstractItemModelTester viewTester, modelTester;
};

}  // namespace uitest
