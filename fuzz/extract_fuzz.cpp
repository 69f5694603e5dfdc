// The whole extraction run on an arbitrary archive: nothing may be written outside the output
// directory, what is written must be exactly what the directory's records say, with unnamed files
// or temporary names, and with or without keeping what stands there.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "fuzz_check.h"
#include "support/failing_io.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/check.h"
#include "vct/directory.h"
#include "vct/names.h"

using namespace vct;
namespace fs = std::filesystem;

namespace {

using testing::Files;
using testing::readFile;

// Everything under `dir` except `skip`: kind, inode, and a file's change time and contents.
Files snapshot(const fs::path& dir, const fs::path& skip) {
    Files all;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        FUZZ_CHECK(::lstat(it->path().c_str(), &st) == 0);
        std::ostringstream s;
        s << st.st_mode << ' ' << st.st_ino;
        // A directory's times change when out/ comes and goes; its entries are listed anyway.
        if (S_ISREG(st.st_mode))
            s << ' ' << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec << ' '
              << readFile(it->path());
        all[it->path().string()] = s.str();
    }
    return all;
}

// A message as the model foretells it: where the run was, and why.
using Said = std::pair<Stage, Problem>;
const Said NotVct{Stage::Read, Problem::NotAnArchive};

struct Expected {
    std::vector<Said> messages;
    Files files;  // file name → contents; a later member of the same name replaces an earlier one
    std::size_t listed = 0;
    bool failed = false;
    bool existing = false;  // out/ is there before the run, holding `prepared`
    bool keep = false;      // keepExisting
    bool unnamed = true;    // the file system has O_TMPFILE
    Files prepared;
};

// What a replaced entry was; links point into the canary directory, which must stay as it is.
const std::string LinkToFile = "<link to canary/keep.txt>";
const std::string LinkToDirectory = "<link to canary/>";
const std::string OldFile = "old contents";

// Byte 4 is uninterpreted header in every kind: when it is odd, out/ exists before the run and
// holds, at the members' names, links into the canary directory and old files (of mode 0600).
// Its bit 1 asks to keep existing files, its bit 2 for a file system without unnamed files.
Files prepared(const Directory& dir) {
    Files files;
    for (std::size_t i = 0; i < dir.entries.size(); ++i) {
        const CheckedName name = checkName(memberName(dir.entries[i]));
        const std::string* kinds[] = {&LinkToFile, &OldFile, &LinkToDirectory};
        if (name.problem == NameProblem::None) files.emplace(name.fileName, *kinds[i % 3]);
    }
    return files;
}

Expected expect(std::string_view archive) {
    Expected e;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    const auto kind = recognise(bytes);
    if (!kind) return {{NotVct}};
    const Directory dir = parseDirectory(bytes.subspan(SignatureLength), HeaderSizes[*kind]);
    const char options = archive.size() > SignatureLength ? archive[SignatureLength] : 0;
    e.existing = options & 1;
    e.keep = options & 2;
    e.unnamed = !(options & 4);
    if (e.existing)
        e.files = e.prepared = prepared(dir);
    else
        e.messages.push_back({Stage::CreateDirectory, Problem::None});
    std::set<std::string> writtenHere;
    for (const DirEntry& entry : dir.entries) {
        ++e.listed;
        const CheckedName name = checkName(memberName(entry));
        const std::int64_t offset = entry.offset, size = entry.size;
        const bool inside =
            size <= 0 || (offset >= 0 && offset + size <= std::int64_t(archive.size()));
        if (name.problem != NameProblem::None || !inside) {
            e.messages.push_back({Stage::WriteMember, name.problem != NameProblem::None
                                                          ? Problem::RefusedName
                                                          : Problem::OutsideArchive});
            e.failed = true;
            return e;
        }
        // Kept: a regular file, or a link to one, that the run has not written itself.
        const auto there = e.prepared.find(name.fileName);
        if (e.keep && !writtenHere.contains(name.fileName) && there != e.prepared.end() &&
            there->second != LinkToDirectory)
            continue;
        writtenHere.insert(name.fileName);
        e.files[name.fileName] =
            size <= 0 ? std::string() : std::string(archive.substr(offset, size));
    }
    return e;
}

// A file that replaced an old one has its mode; every other the default under the umask.
std::map<std::string, mode_t> expectedModes(const Expected& e, mode_t fresh) {
    std::map<std::string, mode_t> modes;
    for (const auto& [name, data] : e.files) {
        const auto there = e.prepared.find(name);
        if (there == e.prepared.end())
            modes[name] = fresh;
        else if (there->second == OldFile)
            modes[name] = 0600;
        else if (data != there->second)
            modes[name] = fresh;  // the link was replaced by a new file
    }
    return modes;
}

std::map<std::string, mode_t> modesIn(const fs::path& dir) {
    std::map<std::string, mode_t> modes;
    if (!fs::exists(dir)) return modes;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat st {};
        FUZZ_CHECK(::lstat(entry.path().c_str(), &st) == 0);
        if (S_ISREG(st.st_mode)) modes[entry.path().filename().string()] = st.st_mode & 07777;
    }
    return modes;
}

Files contents(const fs::path& dir) {
    Files files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            const bool toFile = fs::read_symlink(entry.path()).filename() == "keep.txt";
            files[name] = toFile ? LinkToFile : LinkToDirectory;
            continue;
        }
        FUZZ_CHECK(entry.is_regular_file());
        files[name] = readFile(entry.path());
    }
    return files;
}

struct Place {
    fs::path root, parent, archive, out;
};

const Place& place() {
    static const Place p = [] {
        std::string pattern = (fs::temp_directory_path() / "quillmere-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        const fs::path root = pattern, parent = root / "parent";
        fs::create_directories(parent / "canary");
        std::ofstream(parent / "canary" / "keep.txt") << "must stay";
        std::atexit([] { fs::remove_all(place().root); });
        return Place{root, parent, parent / "archive.vct", parent / "out"};
    }();
    return p;
}

// The check command must foretell the run: the first member it refuses is where the run ends.
void checkAgrees(const std::string& archive, const Expected& e) {
    const CheckReport report = checkArchive(archive);
    const bool notVct = e.messages == std::vector{NotVct};
    FUZZ_CHECK(report.fails() == (e.failed || notVct));
    const auto first =
        std::find_if(report.findings.begin(), report.findings.end(),
                     [](const Finding& f) { return severityOf(f.kind) == Severity::Failure; });
    if (notVct) FUZZ_CHECK(first->kind == Problem::NotAnArchive);
    if (!e.failed) return;
    FUZZ_CHECK(first->member == e.listed - 1);
    FUZZ_CHECK((first->kind == Problem::OutsideArchive) ==
               (e.messages.back().second == Problem::OutsideArchive));
}

void prepare(const Place& p, const Expected& e) {
    if (!e.existing) return;
    fs::create_directory(p.out);
    for (const auto& [name, what] : e.prepared) {
        if (what == OldFile) {
            std::ofstream(p.out / name) << OldFile;
            fs::permissions(p.out / name, fs::perms(0600));
        } else
            fs::create_symlink(
                what == LinkToFile ? p.parent / "canary" / "keep.txt" : p.parent / "canary",
                p.out / name);
    }
}

// Extracts the archive with `jobs` workers into out/ as `prepare` left it, and checks the run
// against the model: one thread and several must leave the same tree.
void runAndCheck(const Place& p, const Expected& e, const Files& before, unsigned jobs) {
    prepare(p, e);
    const testing::Fault none{"None", testing::FaultKind::Read, 0, 0, 0, false};
    testing::FailingIo io(none);  // fails nothing: reads only once armed
    io.unnamedFiles = e.unnamed;
    testing::FakeWindow window;
    window.input = p.archive.string();
    window.outDir = p.out.string();
    const RunResult result = window.click({.keepExisting = e.keep, .io = &io, .jobs = jobs});

    std::vector<Said> shown;
    for (const Message& m : window.messages) shown.emplace_back(m.stage, m.problem);
    FUZZ_CHECK(shown == e.messages);
    FUZZ_CHECK(window.list.size() == e.listed);
    FUZZ_CHECK((result.failed() && result.stage == Stage::WriteMember) == e.failed);
    FUZZ_CHECK(!window.Busy && !window.StopRequested);
    FUZZ_CHECK(contents(p.out) == e.files);
    static const mode_t fresh = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }();
    FUZZ_CHECK(modesIn(p.out) == expectedModes(e, fresh));
    FUZZ_CHECK(snapshot(p.root, p.out) == before);
    fs::remove_all(p.out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Place& p = place();
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    std::ofstream(p.archive, std::ios::binary | std::ios::trunc).write(archive.data(), size);
    const Expected e = expect(archive);
    checkAgrees(p.archive, e);
    const Files before = snapshot(p.root, p.out);
    runAndCheck(p, e, before, 1);
    runAndCheck(p, e, before, 3);
    return 0;
}
