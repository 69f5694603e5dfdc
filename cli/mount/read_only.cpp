#include "cli/mount/read_only.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "vct/io.h"

namespace cli::mounting {

namespace {

// Nothing in a read-only mount ever changes: the kernel may keep what it learnt for this long.
constexpr double Timeout = 86400;
constexpr fuse_ino_t Root = FUSE_ROOT_ID;
constexpr std::int64_t PageSize = 4096;

ReadOnlyMount& mountOf(fuse_req_t req) {
    return *static_cast<ReadOnlyMount*>(fuse_req_userdata(req));
}

// The files an open listing made known in its last reply: the kernel has them once it asks for
// the next part, or lets go of the listing.
struct Listing {
    std::vector<fuse_ino_t> known;
};

Listing& listingOf(const fuse_file_info* fi) {
    return *reinterpret_cast<Listing*>(fi->fh);
}

// 0, or the errno value.
int attributesOf(ReadOnlyMount& m, fuse_ino_t ino, struct stat& st) {
    if (ino == Root) {
        rootAttributes(m.state(), st);
        st.st_ino = Root;
        return 0;
    }
    ReadOnlyMount::Entry* e = m.entry(ino);
    if (!e) return ENOENT;
    if (const int error = fileAttributes(m.state(), *e->node, st)) return -error;
    st.st_ino = ino;
    return 0;
}

void initOp(void* userdata, fuse_conn_info* conn) {
    auto& m = *static_cast<ReadOnlyMount*>(userdata);
    // Every listing with attributes, so that a listed file needs no lookup of its own.
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    m.opensInKernel = (conn->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
}

void lookupOp(fuse_req_t req, fuse_ino_t parent, const char* name) {
    ReadOnlyMount& m = mountOf(req);
    fuse_entry_param e{};
    e.attr_timeout = e.entry_timeout = Timeout;
    // A name that is not there stays so: an entry of node 0 is kept as that.
    const fuse_ino_t ino = parent == Root ? m.find(name) : 0;
    if (ino && attributesOf(m, ino, e.attr) == 0) e.ino = ino;
    fuse_reply_entry(req, &e);
}

void getattrOp(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    struct stat st {};
    if (const int e = attributesOf(mountOf(req), ino, st)) {
        fuse_reply_err(req, e);
        return;
    }
    fuse_reply_attr(req, &st, Timeout);
}

void opendirOp(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (ino != Root) {  // the only directory
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fi->fh = reinterpret_cast<std::uint64_t>(new Listing);
    if (fuse_reply_open(req, fi) != 0) delete &listingOf(fi);
}

// The tree never changes, so an entry's place is its offset: "." and ".." first, then the files
// in node order.
void list(fuse_req_t req, std::size_t size, off_t offset, fuse_file_info* fi, bool plus) {
    ReadOnlyMount& m = mountOf(req);
    Listing& listing = listingOf(fi);
    if (plus) {
        m.store(listing.known);
        listing.known.clear();
    }
    std::vector<char> buffer(size);
    std::size_t used = 0;
    for (auto i = static_cast<std::size_t>(std::max<off_t>(offset, 0)); i < m.size() + 2; ++i) {
        const bool dot = i < 2;
        const fuse_ino_t ino = dot ? Root : static_cast<fuse_ino_t>(i);
        fuse_entry_param e{};
        e.attr_timeout = e.entry_timeout = Timeout;
        if (attributesOf(m, ino, e.attr) != 0) continue;
        // The dots name no node of their own: the kernel links none for them.
        e.ino = dot ? 0 : ino;
        const char* name = i == 0 ? "." : i == 1 ? ".." : m.entry(ino)->name.c_str();
        const auto next = static_cast<off_t>(i + 1);
        char* at = buffer.data() + used;
        const std::size_t room = size - used;
        const std::size_t need = plus ? fuse_add_direntry_plus(req, at, room, name, &e, next)
                                      : fuse_add_direntry(req, at, room, name, &e.attr, next);
        if (need > room) break;
        used += need;
        if (plus && !dot) listing.known.push_back(ino);
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void readdirOp(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
    list(req, size, offset, fi, false);
}

void readdirplusOp(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
    list(req, size, offset, fi, true);
}

void releasedirOp(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    Listing* listing = &listingOf(fi);
    mountOf(req).store(listing->known);
    delete listing;
    fuse_reply_err(req, 0);
}

void openOp(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    ReadOnlyMount& m = mountOf(req);
    int error = 0;
    if (!m.entry(ino))
        error = ENOENT;
    else if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC))
        error = EROFS;
    else if (!archiveAsMounted(m.state()))
        error = EIO;
    // Opens without a request of their own, keeping the cache: the archive's bytes as mounted,
    // so pages read once stay right.
    else if (m.opensInKernel)
        error = ENOSYS;
    if (error) {
        fuse_reply_err(req, error);
        return;
    }
    fi->keep_cache = 1;
    fi->noflush = 1;
    fuse_reply_open(req, fi);
}

void readOp(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info*) {
    ReadOnlyMount& m = mountOf(req);
    ReadOnlyMount::Entry* e = m.entry(ino);
    if (!e) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // One buffer a thread, kept: a fresh one of a large read's size would be mapped, and its
    // pages faulted in, for every request.
    thread_local std::vector<char> buffer;
    if (buffer.size() < size) buffer.resize(size);
    const int got =
        readArchive(m.state(), m.state().tree->bytesOf(*e->node), buffer.data(), size, offset);
    if (got < 0)
        fuse_reply_err(req, -got);
    else
        fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(got));
}

void releaseOp(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
    fuse_reply_err(req, 0);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = initOp;
    ops.lookup = lookupOp;
    ops.getattr = getattrOp;
    ops.opendir = opendirOp;
    ops.readdir = readdirOp;
    ops.readdirplus = readdirplusOp;
    ops.releasedir = releasedirOp;
    ops.open = openOp;
    ops.read = readOp;
    ops.release = releaseOp;
    return ops;
}

}  // namespace

ReadOnlyMount::ReadOnlyMount(MountState& state, const std::string& options, StoreLimits limits)
    : state_(state), limits_(limits) {
    for (auto& [name, node] : state.tree->list()) {
        auto e = std::make_unique<Entry>();
        e->name = name;
        e->node = node;
        entries_.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        byName_.emplace(entries_[i]->name, static_cast<fuse_ino_t>(i + 2));
    const char* argv[] = {"quillmere-cli", "-o", options.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    const fuse_lowlevel_ops ops = operations();
    session_ = fuse_session_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);
}

ReadOnlyMount::~ReadOnlyMount() {
    if (!session_) return;
    if (mounted_) fuse_session_unmount(session_);
    fuse_session_destroy(session_);
}

bool ReadOnlyMount::mount(const std::string& dir) {
    mounted_ = session_ && fuse_session_mount(session_, dir.c_str()) == 0;
    return mounted_;
}

// A signal ends the loop with its number, which is a normal end; only a failure is negative.
bool runLoop(fuse_session* session, const std::function<int(fuse_loop_config*)>& loop) {
    int served = -1;
    if (fuse_set_signal_handlers(session) == 0) {
        fuse_loop_config* config = fuse_loop_cfg_create();
        served = loop(config);
        fuse_loop_cfg_destroy(config);
        fuse_remove_signal_handlers(session);
    }
    return served >= 0;
}

bool ReadOnlyMount::serve() {
    const bool served = runLoop(
        session_, [this](fuse_loop_config* c) { return fuse_session_loop_mt(session_, c); });
    fuse_session_unmount(session_);
    mounted_ = false;
    return served;
}

ReadOnlyMount::Entry* ReadOnlyMount::entry(fuse_ino_t ino) {
    return ino >= 2 && ino - 2 < entries_.size() ? entries_[ino - 2].get() : nullptr;
}

fuse_ino_t ReadOnlyMount::find(std::string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? 0 : found->second;
}

void ReadOnlyMount::store(const std::vector<fuse_ino_t>& inos) {
    if (inos.empty() || !archiveAsMounted(state_)) return;
    std::vector<char> buffer(static_cast<std::size_t>(limits_.largest));
    for (const fuse_ino_t ino : inos) {
        Entry* e = entry(ino);
        if (!e || e->stored.exchange(true)) continue;
        const Bytes bytes = state_.tree->bytesOf(*e->node);
        if (bytes.outside || bytes.size <= 0 || bytes.size > limits_.largest) continue;
        // The kernel keeps whole pages.
        const std::int64_t pages = (bytes.size + PageSize - 1) / PageSize * PageSize;
        if (stored_.fetch_add(pages) + pages > limits_.total) {
            stored_.fetch_sub(pages);
            continue;
        }
        std::size_t got = 0;
        const auto size = static_cast<std::size_t>(bytes.size);
        if (vct::readFully(vct::Io::system(), bytes.fd, buffer.data(), size, bytes.offset, got) ||
            got != size)
            return;  // the archive was cut short: reads will say so
        fuse_bufvec data = FUSE_BUFVEC_INIT(size);
        data.buf[0].mem = buffer.data();
        // A file the kernel has let go of again takes nothing: it is read when asked for.
        if (fuse_lowlevel_notify_store(session_, ino, 0, &data, fuse_buf_copy_flags{}) != 0)
            stored_.fetch_sub(pages);
    }
}

}  // namespace cli::mounting
