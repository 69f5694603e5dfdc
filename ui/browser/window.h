// The archive browser: a second window over the same core that shows an archive's members,
// previews them, writes chosen ones out, and edits and saves the archive.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "document.h"
#include "drag_directory.h"
#include "drop_hint.h"
#include "extract.h"
#include "job_progress.h"
#include "member_model.h"
#include "open_member.h"
#include "open_with_dialog.h"
#include "save_flow.h"
#include "session.h"
#include "status_line.h"

class QLabel;
class QMenu;
namespace browser {
class ShowInFolderButton;
}
namespace Ui {
class TBrowser;
}
namespace browser {
class ArchiveTools;
class StartPage;
}  // namespace browser

class TBrowser : public QMainWindow {
    Q_OBJECT

public:
    // Every file the browser reads or writes goes through `io`.
    explicit TBrowser(QWidget* parent = nullptr, vct::Io& io = vct::Io::system());
    ~TBrowser() override;

    // Opens `path` in place of the archive shown, asking first about unsaved changes. A box says
    // why when it cannot; false then, or when the user cancelled.
    bool openArchive(const QString& path);
    const browser::Session* session() const {
        return document_.isOpen() ? &document_.session() : nullptr;
    }
    // Work under way: an extraction, a save, the files of a drag or a member being opened.
    bool busy() const { return progress_->busy(); }
    // The size it opens at where the screen has room: the designed one, wider when the columns
    // and a preview need more in the font of the day.
    QSize sizeHint() const override { return preferredSize_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpTable();
    void setUpActions();
    void labelToolbar();
    void setUpUndo();
    void setUpMenus();
    void setUpSelectionActions();
    void showRecent();
    // Opens an archive from File ▸ Open Recent; one that is gone is dropped from there.
    void openRecent(const QString& path);
    void setUpRowMenu();
    void setUpOpening();
    void showAbout();
    void chooseArchive();
    // Opens `path` without asking about the archive shown; why not in `failure` when it cannot.
    bool load(const QString& path, browser::OpenFailure* failure = nullptr);
    using Leaving = browser::SaveFlow::Leaving;
    void replaceSelected();
    void addFiles();
    void newArchive();
    void checkMembers();
    void showStartPage();
    void setUpViewMenu();
    bool mayStopWatching();
    void addPlanned(const QStringList& files);
    void selectRows(std::size_t first, std::size_t count);
    void renameSelected();
    void removeSelected();
    void previewSelected();
    // Opens the selected members in other programs: the desktop's default for each one's type, or
    // the one the user chooses; each member is written to a file for it first.
    void openSelected(bool choose);
    // One after another, so that each is written, started and said about before the next.
    void openRows(std::deque<std::size_t> rows,
                  const std::optional<browser::OpenWithDialog::Choice>& chosen);
    void startOpened(std::size_t row, const QString& name, const QMimeType& type,
                     const std::optional<browser::OpenWithDialog::Choice>& choice,
                     const browser::WrittenMember& written);
    // What opens the member `name` of `type`, after saying that no application is registered for
    // it when `sayNone`; nothing when the user cancels.
    std::optional<browser::OpenWithDialog::Choice> chooseProgram(const QString& name,
                                                                 const QMimeType& type,
                                                                 bool sayNone);
    // Asks whether the changed file goes back into the archive, or says why it cannot.
    void offerChange(const browser::ChangedFile& change);
    void extract(std::vector<browser::Member> members);
    void reportExtraction(const browser::ExtractOutcome& outcome, std::size_t total,
                          const QString& directory);
    void filesDropped(const QStringList& files, int viewRow);
    browser::Drop planDrop(const QStringList& files, int viewRow) const;
    QMimeData* dragData();
    // The rows' files in a directory of their own for a drag, written as a job.
    void writeDragFiles(const std::vector<std::size_t>& rows);

    std::vector<std::size_t> selectedRows() const;  // rows of the session, in order
    int currentRow() const;                         // -1 when none
    int sourceRow(int viewRow) const;               // -1 for -1
    void previewCurrent();
    void refresh();  // the title and what the actions may do now
    void showCounts();
    void showFindings();
    void refuse(const QString& what, const QString& why);
    QString chooseFile(const QString& objectName, const QString& title, bool many,
                       QStringList* files = nullptr);

    std::unique_ptr<Ui::TBrowser> ui_;  // the form description's widgets and actions
    QSize preferredSize_;
    vct::Io& io_;
    browser::Document document_;
    browser::MemberModel model_;
    browser::MemberFilter filter_;
    std::unique_ptr<browser::OpenedFiles> opened_;  // members opened in other programs
    QLabel* statusText_ = nullptr;
    browser::ShowInFolderButton* showInFolder_ = nullptr;  // the last extraction's directory
    QAction* redo_ = nullptr;
    QMenu* rowMenu_ = nullptr;  // on a right click or the Menu key over the rows
    QAction* previewAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* openWithAction_ = nullptr;
    QMenu* recent_ = nullptr;                 // File ▸ Open Recent
    browser::ArchiveTools* tools_ = nullptr;  // compare, make and apply patches
    QAction* reload_ = nullptr;
    QAction* check_ = nullptr;
    browser::StartPage* start_ = nullptr;              // shown while no archive is
    browser::JobProgress* progress_;                   // of the job under way
    std::unique_ptr<browser::StatusLine> statusLine_;  // counts and findings
    browser::SaveFlow* saving_;   // Save, Save As, leaving with unsaved changes
    bool closeWhenIdle_ = false;  // asked to close while a job ran
    bool leaving_ = false;        // the close after a save asked for by closing
    std::unique_ptr<browser::DragDirectory> dragRoot_;  // the files dragged out, until closed
    int drags_ = 0;
    int revision_ = 0;  // changes with every edit and every archive opened
    // The files of the last drag, ready for another drag of the same rows.
    struct {
        int revision = -1;
        std::vector<std::size_t> rows;
        QList<QUrl> urls;
    } dragged_;
};
