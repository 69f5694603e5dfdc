// The archive the browser shows, without widgets: the open archive and its session, the edits as
// commands on an undo stack, and the jobs (Save, Extract) that run on its own pool. Views follow
// its signals, which name the rows an edit touched.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QUndoStack>
#include <atomic>
#include <memory>
#include <vector>

#include "extract.h"
#include "job.h"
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

    // Each edit is one step on the undo stack; a refusal says why it was not made. While a job
    // reads the session (a save), every edit is refused, undo and redo too.
    Refusal rename(std::size_t row, const QString& name);
    Refusal replace(std::size_t row, const QString& file);
    Refusal add(const QStringList& files);
    // Members the session made ready (Session::addedAs), added as one step.
    Refusal addPrepared(std::vector<Member> members);
    Refusal remove(std::vector<std::size_t> rows);
    Refusal undo();
    Refusal redo();
    // A job reads the session now.
    bool reading() const { return reading_ != nullptr; }

    // Jobs on the document's pool, started at once and owned by the document until they ended.
    // A save reads the session as it stands until it finished; an extraction takes the members
    // given.
    using Stop = Job::Stop;
    SaveJob* save(const QString& target, std::vector<std::size_t> leftOut, const QString& label);
    ExtractJob* extract(std::vector<Member> members, const QString& directory, const QString& label,
                        ExistingDecider existing = {});
    // For work of the window's parts that reads members: never Qt's global pool (see `jobs_`).
    QThreadPool& pool() { return jobs_; }
    // What every file the browser touches goes through.
    vct::Io& io() const { return io_; }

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
    Refusal refuseWhileRead() const;

    vct::Io& io_;
    std::unique_ptr<Session> session_;
    QUndoStack undo_;
    // Not Qt's global pool: its raster painting splits work onto that one and waits for it, so
    // a long job there stops the window painting where the pool has only one or two threads.
    QThreadPool jobs_;
    const Job* reading_ = nullptr;  // the job that reads the session, until it ended
};

}  // namespace browser
