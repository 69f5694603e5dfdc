/*
 * Settles what becomes of a writable mount's edits: into the archive, or kept in the scratch
 * directory for a later mount. ready() has to succeed before write(), because it fills in the
 * header, the scratch directory and the place for files left out. In write() each failed check
 * leaves through sayKept() with the scratch files untouched, while a rewritten archive and one
 * that needed no rewrite both end in finish(). There the files the archive does not take are moved
 * out before the scratch directory is removed.
 */
#include "cli/mount/write_back.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <utility>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/output.h"
#include "cli/signals.h"

namespace cli::mounting {

// The archive and directory are held by reference and must outlive this object. The stat result is
// copied: it is the identity against which later changes on disk are judged.
WriteBack::WriteBack(std::string path, const vct::ArchiveFile& archive,
                     const vct::Directory& directory, const struct stat& mounted)
    : path_(std::move(path)), archive_(archive), directory_(directory), mounted_(mounted) {}

// ready() calls say() directly instead, so its refusals do not appear in said().
void WriteBack::tell(const std::string& line) {
    say(line);
    said_.push_back(line);
}

bool WriteBack::ready(const std::string& session, const std::string& leftOut, bool resume) {
    leftOut_ = leftOut;
    if (const vct::CreateResult r = vct::headerLike(path_, header_);
        r.problem != vct::Problem::None) {
        say(vct::describe(r, coreText));
        return false;
    }
    // The new archive is written beside the old one: say so now rather than after the session.
    const std::string dir = std::filesystem::path(path_).parent_path().string();
    // Creating a file and renaming it over another need write and search permission on the
    // directory, whatever the mode of the archive itself.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        say(format(tr("%1: cannot be mounted with --write: its directory %2 cannot be written: %3"),
                   {path_, dir, systemReason(errno)}));
        return false;
    }
    // Comes last, so that a failure above leaves no new session directory behind.
    if (const int e =
            resume ? scratch_.open(session) : scratch_.make(session, vct::identityOf(mounted_))) {
        say(format(tr("%1: cannot keep the mount's edits in %2: %3"),
                   {path_, session, systemReason(e)}));
        return false;
    }
    return true;
}

// Another writer renames a new archive in, or writes into the old one: either way what we would
// write is no longer an edit of what is there.
bool WriteBack::unchangedOnDisk() const {
    struct stat now {};
    // An archive that can no longer be looked up, for instance because it was deleted, counts as
    // changed.
    return ::stat(path_.c_str(), &now) == 0 && vct::identityOf(now) == vct::identityOf(mounted_);
}

// Only reports: the caller must return without calling removeAll(), or the files promised here
// would be gone.
void WriteBack::sayKept(const std::string& why) {
    tell(format(tr("%1; the archive is left as it was, the mount's changed and new files are kept "
                   "in %2 and the next mount with --write --resume takes them up"),
                {why, scratch_.path()}));
}

int WriteBack::write(const Tree& tree) {
    // Ends silently, with said() left empty.
    if (!tree.changed()) {
        scratch_.removeAll();
        return ExitOk;
    }
    Packing packing = tree.packing();
    // An editor's swap file made and removed again is no reason to rewrite the archive.
    if (!packing.changesArchive) return finish(tr("%1 left as it was: %2"), tree, packing);
    const std::string changed = format(tr("%1: changed on disk since it was mounted"), {path_});
    // Spares a rewrite that would be refused anyway. It cannot cover a change that comes later,
    // which is why writeArchive() is given the mounted identity as well.
    if (!unchangedOnDisk()) {
        sayKept(changed);
        return ExitFailed;
    }
    // One file cut short holds back the whole session, not just that file, so that no truncated
    // content replaces a good member.
    if (!packing.cutShort.empty()) {
        sayKept(cutShort(packing));
        return ExitFailed;
    }
    std::vector<std::string> leftOut;
    // Moves only the file list out of packing; the name lists stay intact for finish().
    const std::vector<vct::MemberSource> sources =
        vct::arrangeEdited(archive_, directory_, std::move(packing.files), leftOut);
    for (const std::string& name : leftOut)
        tell(format(tr("%1: %2 left out: %3"),
                    {path_, name, coreText(vct::textOf(vct::Problem::OutsideArchive))}));
    catchStopSignals();  // so that the temporary beside the archive is removed
    // The default action of SIGXFSZ would kill the process in the middle of the write, before
    // sayKept() could tell where the edits are.
    vct::ignoreFileSizeSignal();
    vct::WriteCallbacks callbacks;
    callbacks.stopRequested = [] { return caughtSignal() != 0; };
    const vct::CreateResult r = vct::writeArchive(path_, header_, sources, vct::Io::system(),
                                                  callbacks, vct::identityOf(mounted_));
    if (r.problem != vct::Problem::None) {
        // Also a change made while the archive was written, found when it was swapped in.
        sayKept(r.problem == vct::Problem::ArchiveChanged ? changed : vct::describe(r, coreText));
        return ExitFailed;
    }
    return finish(tr("%1 written back: %2"), tree, packing);
}

// When the files left out cannot be moved, the status is a failure even though the archive may
// already be rewritten, and the scratch directory stays because it still holds them.
int WriteBack::finish(const std::string& text, const Tree& tree, const Packing& packing) {
    std::string keptIn;
    const bool kept = keepLeftOut(tree, packing, keptIn);
    saySession(text, packing, keptIn);
    if (!kept) return ExitFailed;
    scratch_.removeAll();
    return ExitOk;
}

// A directory of its own for each session, named by when it ended.
bool WriteBack::keepLeftOut(const Tree& tree, const Packing& p, std::string& keptIn) {
    std::vector<std::string> names = p.hidden;
    names.insert(names.end(), p.unnamable.begin(), p.unnamable.end());
    if (names.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(leftOut_, ec);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char stamp[32] = "";
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", ::gmtime_r(&now, &utc));
    int e = ec.value();
    // The stamp counts whole seconds, so two sessions may want the same name: the second gets
    // "-2", the next "-3". mkdir itself is the test, so a directory another session has just made
    // is never shared. Any error but EEXIST ends the search.
    for (int n = 1; !e; ++n) {
        keptIn = leftOut_ + "/" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        if (::mkdir(keptIn.c_str(), 0700) == 0) break;
        if (errno != EEXIST) e = errno;
    }
    std::string failed;
    for (const std::string& name : names) {
        if (!e) e = tree.keep(name, keptIn);
        // Stays empty when the directory could not be made, and the message then names the
        // directory instead of a file.
        if (e) failed = name;
        if (e) break;
    }
    if (!e) return true;
    tell(format(tr("%1: cannot keep the files left out in %2: %3: %4; what was not moved there "
                   "stays in %5"),
                {path_, keptIn, printable(failed.empty() ? keptIn : failed), systemReason(e),
                 scratch_.path()}));
    // Keeps saySession() from announcing a place that does not hold all the files.
    keptIn.clear();
    return false;
}

std::string WriteBack::cutShort(const Packing& p) const {
    std::string files;
    for (const auto& [name, error] : p.cutShort)
        files += (files.empty() ? "" : ", ") + printable(name) + " (" + systemReason(error) + ")";
    return format(tr("%1: a write failed while mounted, so these may be cut short: %2"),
                  {path_, files});
}

void WriteBack::saySession(const std::string& text, const Packing& p, const std::string& keptIn) {
    std::string parts;
    // Adds one part per non-empty list: a and b added and c removed give "added a, b; removed c".
    // The texts are only marked by trNoop at the calls and translated here.
    const auto add = [&parts](const char* text, const std::vector<std::string>& names) {
        if (names.empty()) return;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + printable(name);
        parts += (parts.empty() ? "" : "; ") + format(tr(text), {list});
    };
    add(trNoop("added %1"), p.added);
    add(trNoop("removed %1"), p.removed);
    add(trNoop("left out, hidden files made while mounted: %1"), p.hidden);
    add(trNoop("left out, names no member can have: %1"), p.unnamable);
    // The separator needs no check: keptIn is set only when a file was left out, so one of the two
    // lists above has already added a part.
    if (!keptIn.empty()) parts += "; " + format(tr("those left out are kept in %1"), {keptIn});
    if (!parts.empty()) tell(format(text, {path_, parts}));
}

}  // namespace cli::mounting
