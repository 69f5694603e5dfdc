/*
 * Opens an archive through one descriptor, turns its directory entries into an editable list of
 * rows, and answers questions about that list. What is read at opening stays fixed and shared,
 * while edits touch only the rows. An edit takes two steps: a const method builds the proposed row
 * and checks it, then put, insert or take stores it and rebuilds the map from original entries to
 * current rows. Findings are translated through that map when asked for, so they follow rows that
 * move or vanish. Member bytes are fetched on demand, from the archive or from a file on disk.
 */
#include "session.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>

#include "vct/cp932.h"
#include "vct/directory.h"
#include "vct/names.h"

namespace browser {

namespace {

// Findings that a new name settles; Session::findings drops them once either member concerned is
// renamed.
bool aboutName(vct::Problem kind) {
    using K = vct::Problem;
    return kind == K::RefusedName || kind == K::SameName;
}

// Findings about where the bytes lie in the archive, which no longer matter once a member takes
// its bytes from another file.
bool aboutBytes(vct::Problem kind) {
    using K = vct::Problem;
    return kind == K::OutsideArchive || kind == K::Overlap || kind == K::OverlapsDirectory;
}

// What extraction makes of a name field: its file name, or what the run lists for a refused one.
void nameFrom(const vct::NameField& field, Member& m) {
    vct::DirEntry entry;
    entry.name = field;
    const std::string raw = vct::memberName(entry);
    const vct::CheckedName checked = vct::checkName(raw);
    m.nameAccepted = checked.problem == vct::NameProblem::None;
    m.name =
        QString::fromStdString(m.nameAccepted ? checked.fileName : vct::cp932::toUtf8Lossy(raw));
}

// Row i starts as entry i. An entry whose range does not fit in the file is still listed, but
// marked unreadable so that readMember refuses it.
std::vector<Member> membersOf(const OpenArchive& a) {
    std::vector<Member> members;
    const auto& entries = a.report.directory.entries;
    members.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Member m;
        m.original = i;
        m.field = entries[i].name;
        nameFrom(m.field, m);
        m.size = entries[i].size;
        m.offset = entries[i].offset;
        m.readable = vct::fits(a.report.fileSize, m.offset, entries[i].size);
        members.push_back(std::move(m));
    }
    return members;
}

// Everything the session knows of the archive comes through its one descriptor, so that its
// findings, header and bytes are those of one file even if the path is changed meanwhile.
vct::FileError readOpened(OpenArchive& a, bool& recognised) {
    if (const vct::FileError e = a.file.open(a.path)) return e;
    // A file that is no archive returns an error built from 0, so the caller has to look at
    // `recognised` as well.
    if (const int e = a.file.recognise(recognised); e || !recognised)
        return vct::FileError::system(e);
    // The identity is taken before the directory is read, so onDisk compares against the state the
    // reading started from.
    struct stat st {};
    if (a.io.fstat(a.file.fd(), &st) != 0) return vct::FileError::system(errno);
    a.opened = identityOf(st);
    vct::Directory directory;
    if (const int e = a.file.readDirectory(directory)) return vct::FileError::system(e);
    a.header.kind = a.file.kind();
    // Only the part of the header after the signature is kept, hence the shorter length and the
    // read starting at SignatureLength.
    a.header.rest.assign(vct::HeaderSizes[a.header.kind] - vct::SignatureLength, '\0');
    std::size_t got = 0;
    if (const int e = vct::readFully(a.io, a.file.fd(), a.header.rest.data(), a.header.rest.size(),
                                     vct::SignatureLength, got))
        return vct::FileError::system(e);
    a.report = vct::checkDirectory(a.path, a.file.size(), std::move(directory));
    return {};
}

}  // namespace

// The archive is filled in completely here and then handed over as pointer to const, so threads
// sharing it find its path, report and header settled.
std::unique_ptr<Session> Session::open(const QString& path, OpenFailure& failure, vct::Io& io) {
    auto archive = std::make_shared<OpenArchive>(io);
    // Absolute: what is proposed and saved from it must not move with the current directory.
    archive->path = QFileInfo(path).absoluteFilePath().toStdString();
    bool recognised = false;
    failure.error = readOpened(*archive, recognised);
    if (failure.error || !recognised) return nullptr;
    // One list per directory entry, even when empty, because findings() indexes it by a member's
    // original position.
    archive->findingsOf.resize(archive->report.directory.entries.size());
    for (std::size_t i = 0; i < archive->report.findings.size(); ++i)
        if (const std::size_t m = archive->report.findings[i].member; m != vct::NoMember)
            archive->findingsOf.at(m).push_back(i);
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<Session>(new Session(std::move(archive)));
}

// The open descriptor is asked first: a file rewritten in place would also fail the path test and
// be taken for Replaced, although the bytes still being read have changed.
DiskState Session::onDisk() const {
    struct stat st {};
    if (archive_->io.fstat(archive_->file.fd(), &st) != 0 || identityOf(st) != archive_->opened)
        return DiskState::Rewritten;
    if (archive_->io.stat(archive_->path.c_str(), &st) != 0 || identityOf(st) != archive_->opened)
        return DiskState::Replaced;
    return DiskState::AsOpened;
}

// archive_ is declared before members_ and so is initialised first; membersOf must read the field,
// as the parameter has been moved from.
Session::Session(std::shared_ptr<const OpenArchive> archive)
    : archive_(std::move(archive)), members_(membersOf(*archive_)) {
    changed();
}

// Rebuilds the inverse of Member::original. With three entries and the first row taken out, rowOf_
// becomes NoMember, 0, 1. Added members have no entry and are skipped.
void Session::changed() {
    rowOf_.assign(archive_->report.directory.entries.size(), vct::NoMember);
    for (std::size_t row = 0; row < members_.size(); ++row)
        if (!members_[row].added()) rowOf_[members_[row].original] = row;
}

std::vector<vct::Finding> Session::findings(std::size_t row) const {
    const Member& m = members_.at(row);
    std::vector<vct::Finding> out;
    if (m.added()) return out;
    for (const std::size_t i : archive_->findingsOf[m.original]) {
        vct::Finding f = archive_->report.findings[i];
        // Works on a copy, so the report keeps its original indexes and a finding dropped now
        // returns if the edit is undone.
        if ((m.renamed && aboutName(f.kind)) || (m.replaced() && aboutBytes(f.kind))) continue;
        f.member = row;
        if (f.other != vct::NoMember) {
            f.other = rowOf_[f.other];
            // The other member was removed, so there is nothing left to conflict with.
            if (f.other == vct::NoMember) continue;
            const Member& other = members_[f.other];
            if ((other.renamed && aboutName(f.kind)) || (other.replaced() && aboutBytes(f.kind)))
                continue;
        }
        out.push_back(f);
    }
    return out;
}

std::vector<vct::Finding> Session::archiveFindings() const {
    std::vector<vct::Finding> out;
    for (const vct::Finding& f : archive_->report.findings)
        if (f.member == vct::NoMember) out.push_back(f);
    return out;
}

// Compares names as extraction converts them, not the raw fields. `except` lets a row ignore
// itself; NoMember matches no row, so all are compared.
bool Session::nameTaken(const QString& name, std::size_t except) const {
    for (std::size_t row = 0; row < members_.size(); ++row)
        if (row != except && members_[row].name == name) return true;
    return false;
}

Refusal Session::fileSize(const QString& file, std::int64_t& size) const {
    struct stat st {};
    const std::string path = file.toStdString();
    if (archive_->io.stat(path.c_str(), &st) != 0)
        return {vct::Problem::ReadFailed, {}, errno, file};
    // Tested before the open, since opening a FIFO for reading could block until a writer appears.
    if (!S_ISREG(st.st_mode)) return {vct::Problem::NotRegularFile, {}, 0, file};
    // Opened only to learn now, rather than when the bytes are needed, whether the file may be
    // read.
    const int fd = archive_->io.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {vct::Problem::ReadFailed, {}, errno, file};
    (void)archive_->io.close(fd);  // only read from
    size = st.st_size;
    return {};
}

Refusal Session::renamed(std::size_t row, const QString& name, Member& out) const {
    vct::NameField field{};
    if (const vct::NameProblem p = vct::makeNameField(name.toStdString(), field);
        p != vct::NameProblem::None)
        return {vct::Problem::RefusedName, p, 0, name};
    out = members_.at(row);
    // An unchanged field is accepted before the duplicate test, so a member that already shares
    // its name can be left as it is.
    if (field == out.field) return {};
    out.field = field;
    nameFrom(field, out);
    if (nameTaken(out.name, row)) return {vct::Problem::SameName, {}, 0, out.name};
    out.renamed = true;
    return {};
}

// Name, original index and offset are kept. The remembered type belonged to the old bytes, so it
// is cleared and sniffed again.
Refusal Session::replaced(std::size_t row, const QString& file, Member& out) const {
    std::int64_t size = 0;
    if (Refusal r = fileSize(file, size)) return r;
    out = members_.at(row);
    out.file = file.toStdString();
    out.size = size;
    out.readable = true;
    out.type.reset();
    return {};
}

// `out` doubles as the pending list, so two chosen files with the same name refuse each other.
// After a refusal it holds the files accepted so far and is not to be used.
Refusal Session::added(const QStringList& files, std::vector<Member>& out) const {
    if (members_.size() + static_cast<std::size_t>(files.size()) > vct::MaxMembers)
        return {vct::Problem::TooManyMembers};
    out.clear();
    for (const QString& file : files) {
        Member m;
        if (Refusal r = addedAs(file, QFileInfo(file).fileName(), out, m)) return r;
        out.push_back(std::move(m));
    }
    return {};
}

Refusal Session::addedAs(const QString& file, const QString& name,
                         const std::vector<Member>& pending, Member& m) const {
    m = Member{};
    if (const vct::NameProblem p = vct::makeNameField(name.toStdString(), m.field);
        p != vct::NameProblem::None)
        return {vct::Problem::RefusedName, p, 0, name};
    nameFrom(m.field, m);
    const bool twice = std::any_of(pending.begin(), pending.end(),
                                   [&](const Member& a) { return a.name == m.name; });
    if (twice || nameTaken(m.name, vct::NoMember)) return {vct::Problem::SameName, {}, 0, name};
    if (Refusal r = fileSize(file, m.size)) return r;
    m.file = file.toStdString();
    return {};
}

void Session::put(std::size_t row, Member member) {
    members_.at(row) = std::move(member);
    changed();
}

// `row` may equal the number of members, which appends; it is not checked against anything larger.
void Session::insert(std::size_t row, std::vector<Member> members) {
    members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(row),
                    std::make_move_iterator(members.begin()),
                    std::make_move_iterator(members.end()));
    changed();
}

// The rows from `row` to `row + count` must exist. The members are moved out before the erase, and
// insert at the same row puts them back.
std::vector<Member> Session::take(std::size_t row, std::size_t count) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(row);
    std::vector<Member> taken(std::make_move_iterator(first),
                              std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count)));
    members_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    changed();
    return taken;
}

// A failed read is remembered as Other and not tried again. The cache is written through a const
// reference without a lock, so two threads must not ask about the same Member at once.
MemberType Session::type(const Member& member) const {
    if (!member.type) {
        char leading[SniffLength];
        std::size_t got = 0;
        const bool read =
            member.readable && readMember(*archive_, member, 0, leading, SniffLength, got) == 0;
        member.type =
            read ? sniffType(QByteArrayView(leading, static_cast<qsizetype>(got)), member.size)
                 : MemberType::Other;
    }
    return *member.type;
}

QString visibleName(const QString& name) {
    QString shown = name;
    for (QChar& c : shown) {
        // Control pictures run parallel to the control codes: 0x09 becomes 0x2409. DEL lies
        // outside that run and has its own symbol at 0x2421.
        if (c.unicode() < 0x20) c = QChar(0x2400 + c.unicode());
        if (c.unicode() == 0x7F) c = QChar(0x2421);
    }
    return shown;
}

// A file that cannot be opened or read counts as no archive.
bool isArchive(const QString& path, vct::Io& io) {
    vct::ArchiveFile file(io);
    bool recognised = false;
    return !file.open(path.toStdString()) && file.recognise(recognised) == 0 && recognised;
}

int readMember(const OpenArchive& archive, const Member& member, std::int64_t from, void* buffer,
               std::int64_t count, std::size_t& got) {
    got = 0;
    // Clamped to what the member has left: with size 100, `from` 90 and `count` 64 this is 10, and
    // from 120 on it is 0. `count` must not be negative.
    const auto wanted =
        static_cast<std::size_t>(std::clamp<std::int64_t>(member.size - from, 0, count));
    if (!member.file.empty()) {
        const int fd = archive.io.open(member.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int e = vct::readFully(archive.io, fd, buffer, wanted, static_cast<off_t>(from), got);
        (void)archive.io.close(fd);  // only read from
        return e;
    }
    // The directory gave a range outside the archive, so it is refused rather than read.
    if (!member.readable) return EIO;
    return vct::readFully(archive.io, archive.file.fd(), buffer, wanted,
                          static_cast<off_t>(member.offset + from), got);
}

}  // namespace browser
