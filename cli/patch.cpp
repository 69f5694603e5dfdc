// diff, patch create, patch apply and patch info over the core's comparison and patches.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/signals.h"
#include "vct/compare.h"
#include "vct/patch.h"

namespace cli {

namespace {

using json = nlohmann::ordered_json;

// The keys follow the kind, so a reader of the JSON must test for them: a changed member carries
// both sizes, a removed one only `old_size`, a renamed one `old_name` and `new_size`, and a moved
// one no size at all.
json differenceJson(const vct::Difference& d) {
    json j = {{"kind", std::string(vct::identifierOf(d.kind))}};
    if (!d.name.empty()) j["name"] = d.name;
    if (d.kind == vct::Change::Renamed) j["old_name"] = d.oldName;
    if (d.kind == vct::Change::Changed || d.kind == vct::Change::Removed ||
        d.kind == vct::Change::Outside)
        j["old_size"] = d.oldSize;
    if (d.kind != vct::Change::Removed && d.kind != vct::Change::Header &&
        d.kind != vct::Change::Moved && d.kind != vct::Change::NameField)
        j["new_size"] = d.newSize;
    return j;
}

}  // namespace

int diff(const DiffOptions& o) {
    vct::ArchiveImage a, b;
    // The newer archive is read on a second thread while this one reads the older. The lambda
    // writes `b` by reference, so `b` must not be touched before `get()` returns.
    auto readingNewer = std::async(std::launch::async, [&] { return vct::readImage(o.newer, b); });
    const vct::ImageResult ra = vct::readImage(o.older, a);
    const vct::ImageResult rb = readingNewer.get();
    // The older archive is looked at first, so when both fail only its problem is said.
    for (const vct::ImageResult* r : {&ra, &rb})
        if (r->problem != vct::Problem::None) {
            say(printable(vct::describe(*r)));
            return ExitUsage;  // trouble, as diff(1) says it
        }
    // Equal `whole` and equal size skip the comparison and leave the list empty.
    const std::vector<vct::Difference> differences = a.whole == b.whole && a.size == b.size
                                                         ? std::vector<vct::Difference>{}
                                                         : vct::compare(a, b);
    // Bytes that differ only where no comparison of members looks (overlapping members) still
    // make the archives differ.
    const bool differ = !differences.empty() || a.whole != b.whole || a.size != b.size;
    if (o.quiet) {
        if (differ)
            print("archives " + printable(o.older) + " and " + printable(o.newer) + " differ\n");
    } else if (o.json) {
        // Starts as an array, so that equal archives print `[]` rather than `null`.
        json lines = json::array();
        for (const vct::Difference& d : differences) lines.push_back(differenceJson(d));
        print(toJsonText(lines) + "\n");
    } else {
        for (const vct::Difference& d : differences) print(printable(vct::describe(d)) + "\n");
    }
    // ExitFailed here means "they differ"; a read that failed has already left with ExitUsage.
    return differ ? ExitFailed : ExitOk;
}

int patchCreate(const PatchCreateOptions& o) {
    catchStopSignals();  // so that the temporary file is removed
    vct::ignoreFileSizeSignal();
    vct::PatchStats stats;
    // `output` is dereferenced untested, so the caller must have set it.
    const std::string e =
        vct::createPatch(o.older, o.newer, *o.output, !o.forwardOnly, vct::Io::system(), &stats);
    if (!e.empty()) {
        say(printable(e));
        return ExitFailed;
    }
    return ExitOk;
}

int patchApply(const PatchApplyOptions& o) {
    catchStopSignals();
    vct::ignoreFileSizeSignal();
    vct::ApplyOptions options;
    options.reverse = o.reverse;
    options.inPlace = o.inPlace;
    options.backup = !o.noBackup;
    options.output = o.output.value_or("");
    const vct::ApplyResult r = vct::applyPatch(o.patch, o.archive, options);
    // Lines are said whatever the outcome; the status rests on `ok()` alone.
    for (const std::string& line : r.problems) say(printable(line));
    return r.ok() ? ExitOk : ExitFailed;
}

int patchInfo(const PatchInfoOptions& o) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
    // S_ISREG test then turns away.
    const int fd = ::open(o.patch.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        say(printable(o.patch) + ": " + (fd < 0 ? systemReason(errno) : "not a regular file"));
        if (fd >= 0) ::close(fd);
        return ExitFailed;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null `map` and reaches the parser as an
    // empty span. A mapping stays valid after its descriptor is closed.
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) {
        say(printable(o.patch) + ": " + systemReason(errno));
        return ExitFailed;
    }
    vct::Patch patch;
    const std::string e =
        vct::parsePatch(std::span(static_cast<const std::uint8_t*>(map), size), patch);
    if (e.empty())
        for (const std::string& line : vct::describePatch(patch)) print(printable(line) + "\n");
    else
        say(printable(o.patch) + ": " + e);
    // Unmapped only after the last use of `patch`, in case it refers to the mapped bytes.
    if (map) ::munmap(map, size);
    return e.empty() ? ExitOk : ExitFailed;
}

}  // namespace cli
