// The archive the browser shows, without widgets: the open archive and its session, the edits as
// commands on an undo stack, and Save and Extract as work off the window thread. Views follow
// its signals, which name the rows an edit touched.
#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUndoStack>
#include <atomic>
#include <memory>
#include <vector>

#include "extract.h"
#include "session.h"
#include "vct/archive_creator.h"

namespace browser {

class Document : public QObject {
    Q_OBJECT

public:
    explicit Document(vct::Io& io, QObject* parent = nullptr);
    ~Document() override;

    // Shows `path` from now on, with nothing to undo; false, with why, when it cannot be opened.
    bool open(const QString& path, OpenFailure& failure);

    bool isOpen() const { return session_ != nullptr; }
    const Session& session() const { return *session_; }
    QString path() const { return session_->path(); }
    const std::vector<Member>& members() const { return session_->members(); }
    const std::shared_ptr<const OpenArchive>& archive() const { return session_->archive(); }
    DiskState onDisk() const { return session_->onDisk(); }
    bool modified() const { return !undo_.isClean(); }
    QUndoStack& undoStack() { return undo_; }

    // Each edit is one step on the undo stack; a refusal says why it was not made.
    Refusal rename(std::size_t row, const QString& name);
    Refusal replace(std::size_t row, const QString& file);
    Refusal add(const QStringList& files);
    void remove(std::vector<std::size_t> rows);

    // Work off the window thread, reading the archive as it stands now; `stop` is looked at
    // between members.
    using Stop = std::shared_ptr<const std::atomic<bool>>;
    QFuture<vct::CreateResult> save(const QString& target, std::vector<std::size_t> leftOut,
                                    Stop stop) const;
    QFuture<ExtractOutcome> extract(std::vector<Member> members, const QString& directory,
                                    Stop stop, ExistingDecider existing = {}) const;

    // For the commands only: the changes, told to the views.
    void put(std::size_t row, Member member);
    void insert(std::size_t row, std::vector<Member> members);
    std::vector<Member> take(std::size_t row, std::size_t count);

signals:
    void aboutToReset();
    void reset();
    void aboutToInsert(int first, int last);
    void inserted();
    void aboutToRemove(int first, int last);
    void removed();
    void rowChanged(int row);  // its name or bytes; findings of other rows may name it
    void edited();             // after every change, undo and redo included

private:
    vct::Io& io_;
    std::unique_ptr<Session> session_;
    QUndoStack undo_;
    // Not Qt's global pool: its raster painting splits work onto that one and waits for it, so
    // a long job there stops the window painting where the pool has only one or two threads.
    mutable QThreadPool jobs_;
};

}  // namespace browser
