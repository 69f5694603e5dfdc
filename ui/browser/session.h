// An archive opened in the browser: its directory and check findings as read, and the member
// list as the user has edited it.
#pragma once

#include <sys/stat.h>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member_type.h"
#include "vct/archive_creator.h"
#include "vct/archive_file.h"
#include "vct/check.h"

namespace browser {

using vct::FileIdentity;
using vct::identityOf;

// The archive file as opened, shared with the threads that read members from it.
struct OpenArchive {
    explicit OpenArchive(vct::Io& io) : io(io), file(io) {}
    vct::Io& io;
    std::string path;       // absolute
    vct::ArchiveFile file;  // kept open: members are read from it on demand
    FileIdentity opened;
    vct::CheckReport report;
    vct::ArchiveHeader header;
    std::vector<std::vector<std::size_t>> findingsOf;  // per member, indexes into report.findings
};

struct Member {
    std::size_t original = vct::NoMember;  // its index in the opened directory; NoMember if added
    vct::NameField field{};                // raw name field, saved as it stands
    QString name;                          // as extraction converts it (lossy when refused)
    bool nameAccepted = true;              // extraction would write a file of this name
    std::string file;                      // when set, the bytes come from this file
    std::int64_t size = 0;
    std::int32_t offset = 0;  // in the opened archive, for its own bytes
    bool readable = true;     // its bytes can be read: inside the archive, or a file
    bool renamed = false;
    mutable std::optional<MemberType> type;  // told from its first bytes when first asked

    bool added() const { return original == vct::NoMember; }
    bool replaced() const { return !added() && !file.empty(); }
    bool edited() const { return added() || replaced() || renamed; }
};

// Why a change was refused, in the core's terms: RefusedName (a name as `create` refuses it),
// SameName (another member has it), NotRegularFile, ReadFailed or TooManyMembers; or `busy`, a
// job reading the members as they stand.
struct Refusal {
    vct::Problem problem = vct::Problem::None;
    vct::NameProblem name = vct::NameProblem::None;  // for RefusedName
    int error = 0;                                   // errno, for ReadFailed
    QString subject;                                 // the file or name concerned
    bool busy = false;

    explicit operator bool() const { return busy || problem != vct::Problem::None; }
};

enum class DiskState {
    AsOpened,
    Replaced,   // the path now names another file, or none: the opened one is still read
    Rewritten,  // the opened file itself changed: its members' bytes are no longer those shown
};

struct OpenFailure {
    vct::FileError error;  // none when the file is not an archive
};

class Session {
public:
    // Nothing but a failure when the file cannot be read or is no archive; a damaged archive
    // opens with its findings.
    static std::unique_ptr<Session> open(const QString& path, OpenFailure& failure,
                                         vct::Io& io = vct::Io::system());

    const std::shared_ptr<const OpenArchive>& archive() const { return archive_; }
    // Whether the archive on disk is still the one opened.
    DiskState onDisk() const;
    QString path() const { return QString::fromStdString(archive_->path); }
    const std::vector<Member>& members() const { return members_; }
    // The findings that still hold for the member in `row`, with `member` and `other` given as
    // rows: a new name drops those about the name, new bytes those about the bytes, and one
    // about another member goes with it.
    std::vector<vct::Finding> findings(std::size_t row) const;
    // Findings about the archive as a whole (its directory, bytes of no member).
    std::vector<vct::Finding> archiveFindings() const;

    // What the member in `row` becomes renamed, or with the bytes of `file`; what `files` add.
    // Nothing changes: a refusal says why it cannot, else the document makes the change.
    Refusal renamed(std::size_t row, const QString& name, Member& out) const;
    Refusal replaced(std::size_t row, const QString& file, Member& out) const;
    // All or nothing: the first file that cannot be added refuses the whole change.
    Refusal added(const QStringList& files, std::vector<Member>& out) const;
    // One file as a new member named `name` (its file name, or another one the user gave),
    // beside the members `pending` to be added with it.
    Refusal addedAs(const QString& file, const QString& name, const std::vector<Member>& pending,
                    Member& out) const;

    // The changes themselves, each undone by another one.
    void put(std::size_t row, Member member);
    void insert(std::size_t row, std::vector<Member> members);
    std::vector<Member> take(std::size_t row, std::size_t count);

    // The member's first bytes tell its type; read once and remembered.
    MemberType type(const Member& member) const;

private:
    explicit Session(std::shared_ptr<const OpenArchive> archive);
    void changed();  // after every change: where each original member now is
    bool nameTaken(const QString& name, std::size_t except) const;
    Refusal fileSize(const QString& file, std::int64_t& size) const;

    std::shared_ptr<const OpenArchive> archive_;
    std::vector<Member> members_;
    std::vector<std::size_t> rowOf_;  // per original member, its row or NoMember once removed
};

// `name` with each control character shown as its visible symbol (TAB as ␉, LF as ␊): raw, they
// would break a line or hide the extension; and unlike "?", the symbol is never a name's own.
QString visibleName(const QString& name);

// Whether the file's leading bytes are those of an archive.
bool isArchive(const QString& path, vct::Io& io = vct::Io::system());

// Reads up to `count` bytes from `from` on into `buffer`, from the archive or the member's file;
// `got` is how many (fewer at the member's end). 0, or the errno value. Any thread.
[[nodiscard]] int readMember(const OpenArchive& archive, const Member& member, std::int64_t from,
                             void* buffer, std::int64_t count, std::size_t& got);

}  // namespace browser
