/*
 * Turns edits of the open archive into commands on an undo stack, and starts the saves and
 * extractions that run on the document's pool. An edit checks that no save is reading the session,
 * has the session prepare new members where it needs them, and pushes a command. The push runs the
 * command's redo at once, which calls back into put, insert or take; these change the session and
 * tell the views. A save marks itself in reading_ until its work is done, and edits are refused
 * meanwhile.
 */
#include "document.h"

#include <algorithm>

#include "save.h"
#include "texts.h"

namespace browser {

namespace {

// A member's name or bytes, changed or put back.
class PutCommand : public QUndoCommand {
public:
    PutCommand(Document& document, std::size_t row, Member after, const QString& text)
        : QUndoCommand(text),
          document_(document),
          row_(row),
          before_(document.members().at(row)),
          after_(std::move(after)) {}
    void redo() override { document_.put(row_, after_); }
    void undo() override { document_.put(row_, before_); }

private:
    Document& document_;
    std::size_t row_;
    Member before_, after_;
};

// Members added at the end, or taken away again.
class AddCommand : public QUndoCommand {
public:
    // The members go in at the end as it stands now: with 5 members and 2 added, redo inserts at
    // row 5 and undo takes rows 5 and 6. The command keeps its own copy, since redo may run again.
    AddCommand(Document& document, std::vector<Member> members, const QString& text)
        : QUndoCommand(text),
          document_(document),
          row_(document.members().size()),
          members_(std::move(members)) {}
    void redo() override { document_.insert(row_, members_); }
    void undo() override { document_.take(row_, members_.size()); }

private:
    Document& document_;
    std::size_t row_;
    std::vector<Member> members_;
};

// Rows taken away, each run of neighbours at once, and put back where they were.
class RemoveCommand : public QUndoCommand {
public:
    RemoveCommand(Document& document, std::vector<std::size_t> rows, const QString& text)
        : QUndoCommand(text), document_(document), rows_(std::move(rows)) {}
    // Goes from the last run to the first, so that taking one run leaves the row numbers of those
    // still to come right. Rows 2, 3, 4 and 7 become take(7, 1), then take(2, 3).
    void redo() override {
        taken_.assign(rows_.size(), {});
        for (std::size_t end = rows_.size(); end > 0;) {
            std::size_t first = end - 1;
            while (first > 0 && rows_[first - 1] + 1 == rows_[first]) --first;
            std::vector<Member> run = document_.take(rows_[first], end - first);
            std::move(run.begin(), run.end(), taken_.begin() + static_cast<std::ptrdiff_t>(first));
            end = first;
        }
    }
    // Puts rows back in ascending order: when a row's turn comes, all those before it are in
    // place, so its old number fits again.
    void undo() override {
        for (std::size_t i = 0; i < rows_.size(); ++i) document_.insert(rows_[i], {taken_[i]});
    }

private:
    Document& document_;
    std::vector<std::size_t> rows_;  // sorted, once each
    std::vector<Member> taken_;
};

}  // namespace

Document::Document(vct::Io& io, QObject* parent) : QObject(parent), io_(io) {
    connect(&undo_, &QUndoStack::indexChanged, this, &Document::edited);
}

Document::~Document() {
    // The stack clears itself as it goes, and the views may be gone by then.
    blockSignals(true);
}

bool Document::open(const QString& path, OpenFailure& failure) {
    // The new session is opened aside, so a failure leaves the shown archive and its undo steps as
    // they were.
    std::unique_ptr<Session> opened = Session::open(path, failure, io_);
    if (!opened) return false;
    // The commands name rows of the old session and must go before it is replaced.
    undo_.clear();
    emit aboutToReset();
    session_ = std::move(opened);
    emit reset();
    return true;
}

Refusal Document::refuseWhileRead() const {
    Refusal r;
    r.busy = reading_ != nullptr;
    return r;
}

Refusal Document::undo() {
    if (Refusal r = refuseWhileRead()) return r;
    undo_.undo();
    return {};
}

Refusal Document::redo() {
    if (Refusal r = refuseWhileRead()) return r;
    undo_.redo();
    return {};
}

Refusal Document::rename(std::size_t row, const QString& name) {
    if (Refusal r = refuseWhileRead()) return r;
    Member after;
    if (Refusal r = session_->renamed(row, name, after)) return r;
    // A name that gives the same field pushes no step, so the document does not turn modified.
    if (after.field == members().at(row).field) return {};
    // Taken before the push, while the row still has its old name.
    const QString text = tr("Rename %1").arg(visibleName(members()[row].name));
    undo_.push(new PutCommand(*this, row, std::move(after), text));
    return {};
}

Refusal Document::replace(std::size_t row, const QString& file) {
    if (Refusal r = refuseWhileRead()) return r;
    Member after;
    if (Refusal r = session_->replaced(row, file, after)) return r;
    const QString text = tr("Replace %1").arg(visibleName(members()[row].name));
    undo_.push(new PutCommand(*this, row, std::move(after), text));
    return {};
}

Refusal Document::add(const QStringList& files) {
    if (Refusal r = refuseWhileRead()) return r;
    std::vector<Member> added;
    if (Refusal r = session_->added(files, added)) return r;
    return addPrepared(std::move(added));
}

Refusal Document::addPrepared(std::vector<Member> added) {
    if (Refusal r = refuseWhileRead()) return r;
    if (members().size() + added.size() > vct::MaxMembers) return {vct::Problem::TooManyMembers};
    if (added.empty()) return {};
    const QString text = added.size() == 1
                             ? tr("Add %1").arg(visibleName(added.front().name))
                             : tr("Add %1 Files").arg(Texts::number(std::int64_t(added.size())));
    undo_.push(new AddCommand(*this, std::move(added), text));
    return {};
}

Refusal Document::remove(std::vector<std::size_t> rows) {
    if (Refusal r = refuseWhileRead()) return r;
    // RemoveCommand relies on sorted rows without repeats, both to find runs and to put rows back:
    // 4, 2, 2 becomes 2, 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return {};
    const QString text =
        rows.size() == 1 ? tr("Remove %1").arg(visibleName(members()[rows[0]].name))
                         : tr("Remove %1 Members").arg(Texts::number(std::int64_t(rows.size())));
    undo_.push(new RemoveCommand(*this, std::move(rows), text));
    return {};
}

void Document::put(std::size_t row, Member member) {
    session_->put(row, std::move(member));
    emit rowChanged(static_cast<int>(row));
}

void Document::insert(std::size_t row, std::vector<Member> members) {
    // The last row is inclusive, as in Qt's beginInsertRows: two members at row 5 announce 5 to 6.
    const int first = static_cast<int>(row);
    emit aboutToInsert(first, first + static_cast<int>(members.size()) - 1);
    session_->insert(row, std::move(members));
    emit inserted();
}

std::vector<Member> Document::take(std::size_t row, std::size_t count) {
    const int first = static_cast<int>(row);
    emit aboutToRemove(first, first + static_cast<int>(count) - 1);
    std::vector<Member> taken = session_->take(row, count);
    emit removed();
    return taken;
}

SaveJob* Document::save(const QString& target, std::vector<std::size_t> leftOut,
                        const QString& label) {
    // leftOut has to name rows of this session, once each, for the count to fit: 10 members with 2
    // left out make 8 steps.
    const auto steps = static_cast<int>(members().size() - leftOut.size());
    auto* job = new SaveJob(label, steps, this);
    // Until it ended, the members it writes are the session's as they stand: edits are refused.
    reading_ = job;
    // Connected before the start, so that the end cannot be missed. The comparison keeps the end
    // of an earlier save from clearing the mark of a later one.
    connect(job, &Job::workDone, this, [this, job] {
        if (reading_ == job) reading_ = nullptr;
    });
    job->start(jobs_, [session = session_.get(), to = target.toStdString(),
                       leftOut = std::move(leftOut)](const auto& stop, const auto& progress) {
        return saveArchive(
            *session, to, stop, [&](std::size_t n) { progress(int(n)); }, leftOut);
    });
    return job;
}

ExtractJob* Document::extract(std::vector<Member> members, const QString& directory,
                              const QString& label, ExistingDecider existing) {
    auto* job = new ExtractJob(label, static_cast<int>(members.size()), this);
    // Unlike a save, this work holds its own members and a share of the archive, so it does not
    // touch the session and edits may go on meanwhile.
    job->start(
        jobs_, [archive = archive(), members = std::move(members), to = directory.toStdString(),
                existing = std::move(existing)](const auto& stop, const auto& progress) {
            return extractMembers(
                *archive, members, to, stop, [&](std::size_t n) { progress(int(n)); }, existing);
        });
    return job;
}

}  // namespace browser
