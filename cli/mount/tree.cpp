/*
 * Holds the mount's files as nodes by name, each read from its archive member until an edit gives
 * it a scratch file. An edit that needs room first reserves it with take(), then changes the disk
 * through the scratch, then the nodes, and last notes the change in the journal. `mutex_` covers
 * the map, the nodes' fields and the running totals; take(), recount() and packs() do not lock it
 * themselves. After a kill, resume() rebuilds the nodes from the journal, and at the end packing()
 * turns them into the contents of the new archive.
 */
#include "cli/mount/tree.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "vct/extractor.h"
#include "vct/names.h"
#include "vct/vct_format.h"

namespace cli::mounting {

// The node owns its scratch descriptor. Nodes are shared, so a file removed while somebody still
// holds its node stays readable until the last holder lets go.
Node::~Node() {
    if (scratch >= 0) ::close(scratch);
}

Tree::Tree(const vct::ArchiveFile& archive, const vct::Directory& directory, Scratch* scratch)
    : archive_(archive), directory_(directory), scratch_(scratch) {
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        vct::CheckedName checked = vct::checkName(vct::memberName(directory.entries[i]));
        if (checked.problem != vct::NameProblem::None) {
            // Kept by index: such a member gets no node, but its record and bytes still count
            // towards the limits below.
            refused_.push_back(i);
            continue;
        }
        // Of equal names the later member, as extraction writes it over the earlier.
        auto node = std::make_shared<Node>();
        node->name = checked.fileName;
        node->member = i;
        node->packed = true;
        node->size = std::max<std::int32_t>(directory.entries[i].size, 0);
        // The name is copied here and into the node before the next statement moves it into the
        // map.
        memberNames_.insert(checked.fileName);
        nodes_[std::move(checked.fileName)] = std::move(node);
    }
    std::int64_t all = 0;
    for (const vct::DirEntry& e : directory.entries) all += std::max<std::int32_t>(e.size, 0);
    recount();
    // The entries without a node: refused names and earlier members of a repeated name. Ten
    // entries with one refused and two of the same name give eight nodes and two kept members.
    keptMembers_ = directory.entries.size() - nodes_.size();
    // What edits cannot change: the header, one directory record beyond the members' own, and the
    // bytes of the members without a node. recount() has to run first, since those bytes are found
    // by taking the nodes' total from that of all entries.
    fixedBytes_ = static_cast<std::int64_t>(vct::HeaderSizes.at(archive.kind())) +
                  static_cast<std::int64_t>(vct::DirEntrySize) + (all - packedBytes_);
}

// Counts afresh from the nodes; after that take() keeps the totals in step, edit by edit.
void Tree::recount() {
    packedFiles_ = 0;
    packedBytes_ = 0;
    for (const auto& [name, node] : nodes_) {
        if (!node->packed) continue;
        ++packedFiles_;
        packedBytes_ += node->size;
    }
}

// The changes as the session made them, without doing them again: files/ already holds each
// file under its last name.
int Tree::resume(const std::vector<Change>& changes, std::string& missing) {
    const std::lock_guard lock(mutex_);
    // Nodes and not names, because a later record may rename the file.
    std::set<std::shared_ptr<Node>> withBytes;
    for (const Change& c : changes) {
        const auto it = nodes_.find(c.name);
        // A copy of the pointer, so that the node outlives its erasure from the map when it is
        // renamed.
        const std::shared_ptr<Node> node = it == nodes_.end() ? nullptr : it->second;
        if (c.kind == Change::Created) {
            auto made = std::make_shared<Node>();
            made->name = c.name;
            made->created = true;
            withBytes.insert(made);
            nodes_[c.name] = std::move(made);
        } else if (!node) {
            // A change to a name the tree does not have is passed over.
            continue;
        } else if (c.kind == Change::Writable) {
            withBytes.insert(node);
        } else if (c.kind == Change::Removed) {
            nodes_.erase(it);
        } else if (c.kind == Change::Renamed) {
            nodes_.erase(it);
            node->name = c.to;
            nodes_[c.to] = node;
        } else {
            // Failed carries the errno as decimal text, so "28" gives 28; Emptied sets it back to
            // 0.
            node->writeError = c.kind == Change::Failed ? std::atoi(c.to.c_str()) : 0;
        }
    }
    // Only after the last change, since files/ knows final names alone: after creating a and
    // renaming it to b, there is only b to open. Files removed along the way are no longer in the
    // map and are not looked for.
    for (auto& [name, node] : nodes_) {
        node->packed = packs(name, node->created);
        if (!withBytes.contains(node)) continue;
        struct stat st {};
        if ((node->scratch = scratch_->reopen(name)) < 0 || ::fstat(node->scratch, &st) != 0) {
            missing = name;
            return errno;
        }
        node->size = st.st_size;
    }
    recount();
    changed_ = !changes.empty();
    return 0;
}

// Takes the new totals, not differences, and leaves the old ones in place on failure. The limits
// are tested only when a total rises, so a tree already beyond one can still shrink. With two kept
// members, asking for nine files means eleven directory records.
int Tree::take(std::size_t members, std::int64_t bytes) {
    const std::size_t allMembers = members + keptMembers_;
    if (members > packedFiles_ && allMembers > vct::MaxMembers) return ENOSPC;
    const auto end =
        fixedBytes_ + static_cast<std::int64_t>(allMembers * vct::DirEntrySize) + bytes;
    if ((members > packedFiles_ || bytes > packedBytes_) && end > vct::MaxOffset) return EFBIG;
    packedFiles_ = members;
    packedBytes_ = bytes;
    return 0;
}

std::shared_ptr<Node> Tree::find(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(name);
    return it == nodes_.end() ? nullptr : it->second;
}

std::vector<std::pair<std::string, std::shared_ptr<Node>>> Tree::list() const {
    const std::lock_guard lock(mutex_);
    return {nodes_.begin(), nodes_.end()};
}

Bytes Tree::bytesOf(const Node& node) const {
    const std::lock_guard lock(mutex_);
    // Once there is a scratch file it alone counts, even if the node began as a member. Its size
    // is not given here; attributes() asks the file itself.
    if (node.scratch >= 0) return {node.scratch};
    const vct::DirEntry& e = directory_.entries.at(node.member);
    return {archive_.fd(), true, !vct::fits(archive_.size(), e.offset, e.size), e.offset,
            std::max<std::int32_t>(e.size, 0)};
}

int Tree::attributes(const Node& node, const struct stat& archive, struct stat& st) const {
    const Bytes bytes = bytesOf(node);
    // A member shows the times of the archive as it was mounted.
    if (bytes.archive) {
        st.st_size = bytes.size;
        st.st_atim = archive.st_atim;
        st.st_mtim = archive.st_mtim;
        st.st_ctim = archive.st_ctim;
        return 0;
    }
    struct stat scratch {};
    if (::fstat(bytes.fd, &scratch) != 0) return errno;
    st.st_size = scratch.st_size;
    st.st_atim = scratch.st_atim;
    st.st_mtim = scratch.st_mtim;
    st.st_ctim = scratch.st_ctim;
    return 0;
}

// A name a member left always fits its record again. An editor's swap file fits the rule too,
// but a hidden file made while mounted is taken for such a file, not for the user's.
bool Tree::packs(const std::string& name, bool created) const {
    if (memberNames_.contains(name)) return true;
    // Only the verdict matters here; the field itself is thrown away.
    vct::NameField field{};
    return vct::makeNameField(name, field) == vct::NameProblem::None &&
           !(created && name.starts_with('.'));
}

int Tree::create(const std::string& name, std::shared_ptr<Node>& node) {
    // Can be asked before locking, as the members' names stay as the constructor gathered them.
    const bool packed = packs(name, true);
    const std::lock_guard lock(mutex_);
    if (nodes_.contains(name)) return EEXIST;
    if (const int e = packed ? take(packedFiles_ + 1, packedBytes_) : 0) return e;
    const int fd = scratch_->create(name);
    if (fd < 0) {
        const int e = errno;
        // Gives back the place reserved above. The errno is saved first, before other calls can
        // change it.
        if (packed) static_cast<void>(take(packedFiles_ - 1, packedBytes_));
        return e;
    }
    node = std::make_shared<Node>();
    node->name = name;
    node->scratch = fd;
    node->created = true;
    node->packed = packed;
    nodes_[name] = node;
    changed_ = true;
    // Noted once the file exists, so that a journal record never names a file not yet made.
    scratch_->note({Change::Created, name, {}});
    return 0;
}

int Tree::remove(const std::string& name) {
    const std::lock_guard lock(mutex_);
    const auto it = nodes_.find(name);
    if (it == nodes_.end()) return ENOENT;
    // A node still read from the archive has nothing in files/.
    if (it->second->scratch >= 0)
        if (const int e = scratch_->remove(name)) return e;
    if (it->second->packed)
        static_cast<void>(take(packedFiles_ - 1, packedBytes_ - it->second->size));
    // An empty name marks the node as removed for those who still hold it: makeWritable() then
    // gives it an unnamed file, and later changes to it are not journalled. No longer packed, it
    // also stops counting towards the totals.
    it->second->name.clear();
    it->second->packed = false;
    nodes_.erase(it);
    changed_ = true;
    scratch_->note({Change::Removed, name, {}});
    return 0;
}

int Tree::rename(const std::string& from, const std::string& to, unsigned flags) {
    if (flags & RENAME_EXCHANGE) return EINVAL;
    // Which answer applies depends on the node, known only under the lock, so both are worked out
    // beforehand.
    const bool packedMember = packs(to, false), packedCreated = packs(to, true);
    const std::lock_guard lock(mutex_);
    const auto source = nodes_.find(from);
    if (source == nodes_.end()) return ENOENT;
    const auto target = nodes_.find(to);
    if (target != nodes_.end() && (flags & RENAME_NOREPLACE)) return EEXIST;
    if (from == to) return 0;
    const std::shared_ptr<Node> node = source->second;
    const bool packed = node->created ? packedCreated : packedMember;
    std::size_t members = packedFiles_;
    std::int64_t bytes = packedBytes_;
    // Both files leave the totals, then the moved one returns under its new name. A packed file of
    // 100 bytes replacing one of 40 turns two files and 140 bytes into one file and 100.
    for (const Node* gone : {node.get(), target == nodes_.end() ? nullptr : target->second.get()})
        if (gone && gone->packed) --members, bytes -= gone->size;
    if (packed) ++members, bytes += node->size;
    if (const int e = take(members, bytes)) return e;
    if (node->scratch >= 0) {
        if (const int e = scratch_->rename(from, to)) return e;
    } else if (target != nodes_.end() && target->second->scratch >= 0) {
        // The source has no scratch file to rename over the target's, so the target's is removed;
        // otherwise old bytes would stay in files/ under a name that now belongs to a member.
        if (const int e = scratch_->remove(to)) return e;
    }
    if (target != nodes_.end()) {
        // Whoever has the replaced file open now holds a removed node, just as after remove().
        target->second->name.clear();
        target->second->packed = false;
    }
    nodes_.erase(source);
    node->name = to;
    node->packed = packed;
    nodes_[to] = node;
    changed_ = true;
    scratch_->note({Change::Renamed, from, to});
    return 0;
}

// Copies the member's bytes as the archive has them, whatever edits the node has.
int Tree::copyMember(const Node& node, int fd) const {
    return vct::copyMemberBytes(archive_, directory_.entries.at(node.member), fd);
}

// Under the lock throughout, so that no rename or removal comes between naming the scratch file
// and handing it to the node.
int Tree::makeWritable(Node& node, bool empty) {
    const std::lock_guard lock(mutex_);
    // Another thread may have made the scratch file while this one waited for the lock.
    if (node.scratch >= 0) return 0;
    const int fd = scratch_->create(node.name);
    if (fd < 0) return errno;
    // With `empty` the copy is spared, but `node.size` still holds the member's size; a truncate()
    // to 0 then takes that out of the totals.
    if (const int e = empty ? 0 : copyMember(node, fd)) {
        ::close(fd);
        if (!node.name.empty()) static_cast<void>(scratch_->remove(node.name));
        return e;
    }
    // Set only once the copy is complete, since from here on bytesOf() reads from this file.
    node.scratch = fd;
    changed_ = true;
    if (!node.name.empty()) scratch_->note({Change::Writable, node.name, {}});
    return 0;
}

// `end` is where a write would stop. For a file of 100 bytes, 50 bytes written at 80 end at 130,
// so the total rises by 30; a write inside the file needs no room.
int Tree::grow(Node& node, std::int64_t end) {
    const std::lock_guard lock(mutex_);
    if (end <= node.size) return 0;
    if (const int e = node.packed ? take(packedFiles_, packedBytes_ - node.size + end) : 0)
        return e;
    node.size = end;
    return 0;
}

void Tree::writeFailed(Node& node, int error) {
    const std::lock_guard lock(mutex_);
    node.writeError = error;
    if (!node.name.empty()) scratch_->note({Change::Failed, node.name, std::to_string(error)});
    struct stat st {};
    // The size may have been raised for bytes that never arrived. Grown from 100 to 150 but only
    // 120 long on disk, the file gives 30 back to the total.
    if (node.scratch < 0 || ::fstat(node.scratch, &st) != 0 || st.st_size >= node.size) return;
    if (node.packed) static_cast<void>(take(packedFiles_, packedBytes_ - node.size + st.st_size));
    node.size = st.st_size;
}

int Tree::truncate(Node& node, std::int64_t size) {
    const std::lock_guard lock(mutex_);
    // makeWritable() has to come first: a member's own bytes cannot be cut.
    if (node.scratch < 0) return EBADF;
    const std::int64_t before = node.size;
    // Room is reserved before the file changes, so a refusal leaves it as it was.
    if (const int e = node.packed ? take(packedFiles_, packedBytes_ - before + size) : 0) return e;
    if (::ftruncate(node.scratch, size) != 0) {
        const int e = errno;
        if (node.packed) static_cast<void>(take(packedFiles_, packedBytes_ - size + before));
        return e;
    }
    node.size = size;
    // Journalled before the error is cleared below, as the condition still needs it, and only when
    // there was a failure to forget.
    if (size == 0 && node.writeError && !node.name.empty())
        scratch_->note({Change::Emptied, node.name, {}});
    if (size == 0) node.writeError = 0;
    return 0;
}

bool Tree::changed() const {
    const std::lock_guard lock(mutex_);
    return changed_;
}

Packing Tree::packing() const {
    const std::lock_guard lock(mutex_);
    Packing p;
    for (const auto& [name, node] : nodes_) {
        // These stay out of the new archive and are only reported: dot files made while mounted as
        // hidden, all others as unnamable.
        if (!node->packed) {
            (node->created && name.starts_with('.') ? p.hidden : p.unnamable).push_back(name);
            continue;
        }
        // Goes by name, so a member renamed to a new name appears here, and its old name among the
        // removed ones.
        if (!memberNames_.contains(name)) p.added.push_back(name);
        if (node->writeError) p.cutShort.emplace_back(name, node->writeError);
        if (node->scratch >= 0) {
            p.changesArchive = true;
            // The path can be built from the node's name because renames keep files/ in step with
            // the map.
            p.files.push_back(vct::MemberSource::file(scratch_->path() + "/" + name));
            continue;
        }
        vct::MemberSource s = vct::MemberSource::member(archive_, directory_, node->member);
        // The node may have been renamed, so the name field taken from the member's record is
        // dropped in favour of the present name.
        s.field.reset();
        s.name = s.label = name;
        p.files.push_back(std::move(s));
    }
    for (const std::string& name : memberNames_)
        if (!nodes_.contains(name)) p.removed.push_back(name);
    p.changesArchive = p.changesArchive || !p.added.empty() || !p.removed.empty();
    return p;
}

}  // namespace cli::mounting

namespace cli::mounting {

namespace {

// 0, or the errno value.
int copyAll(int from, int to) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // Reads at a position of its own, leaving the offset of the shared scratch descriptor
        // alone.
        const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // A write may take only part: of 100 bytes read and 60 written, the next round writes the
        // 40 from `buffer + 60`.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
        at += n;
    }
}

}  // namespace

int Tree::keep(const std::string& name, const std::string& dir) const {
    const std::lock_guard lock(mutex_);
    const auto found = nodes_.find(name);
    if (found == nodes_.end()) return ENOENT;
    const Node& node = *found->second;
    const std::string to = dir + "/" + name;
    // Moving avoids a copy, but takes the file out of files/, so a path that packing() gave for it
    // no longer leads anywhere.
    if (node.scratch >= 0 && ::rename((scratch_->path() + "/" + name).c_str(), to.c_str()) == 0)
        return 0;
    // EXDEV means that `dir` is on another file system, where only a copy will do.
    if (node.scratch >= 0 && errno != EXDEV) return errno;
    // O_EXCL makes the copy fail with EEXIST instead of writing over a file already kept there.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int e = node.scratch >= 0 ? copyAll(node.scratch, fd) : copyMember(node, fd);
    // Closing can be what reports a failed write; an earlier error takes precedence. Either way
    // the partial copy is removed.
    if (::close(fd) != 0 && !e) e = errno;
    if (e) ::unlink(to.c_str());
    return e;
}

}  // namespace cli::mounting
