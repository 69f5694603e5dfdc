// `quillmere-cli create` as a user meets it: what it skips, what it refuses before writing, a
// file-size limit, and repacking like an old archive.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::CliLimits;
using testing::namesIn;
using testing::readFile;
using testing::runCli;
using testing::TempDir;
using testing::writeFile;
using namespace std::string_literals;

// These tests run the command-line program as a child process inside a throwaway directory and
// check its exit status, its messages and the files it leaves. Each test lays out inputs, runs
// `create`, then reads the result back through `list`, `extract` or the raw bytes. Tests on the
// fixture get a fresh directory from it, while the table-driven ones build a new one for each case
// so that cases cannot affect each other. Expected messages are mostly compared whole, so wording,
// order and the absence of further lines all count.
class CreateCli : public ::testing::Test {
protected:
    fs::path dir() const { return tmp.path(); }
    TempDir tmp;
};

TEST_F(CreateCli, WarnsOfWhatItSkipsInADirectoryAndPacksTheRest) {
    fs::create_directories(tmp / "src" / "sub");
    // A name that is only a dot and an extension still becomes a member, so it must show up in the
    // listing and not among the warnings.
    writeFile(tmp / "src" / ".WAV", "no stem");
    writeFile(tmp / "src" / "A.TXT", "a");
    // The content is ordinary text, so only the form of the name can mark this file as one to
    // skip.
    writeFile(tmp / "src" / ".qm-77-00000000000001.tmp", "a temporary of ours");
    fs::create_symlink("A.TXT", tmp / "src" / "link.txt");
    // An assertion, because without the FIFO the expected warnings below would be one line too
    // long.
    ASSERT_EQ(::mkfifo((tmp / "src" / "fifo").c_str(), 0600), 0);
    const auto r = runCli({"create", "OUT.VCT", "src"}, dir());
    EXPECT_EQ(r.status, 0);
    // One comparison for all four lines also fixes their order, which is by name: "." sorts before
    // "f", "l" and "s". Skipping is a warning only, hence status 0 above.
    EXPECT_EQ(r.err,
              "quillmere-cli: src/.qm-77-00000000000001.tmp: skipped, a temporary file of ours\n"
              "quillmere-cli: src/fifo: skipped, not a regular file\n"
              "quillmere-cli: src/link.txt: skipped, a symbolic link\n"
              "quillmere-cli: src/sub: skipped, a directory\n");
    EXPECT_EQ(runCli({"list", "OUT.VCT"}, dir()).out, ".WAV\nA.TXT\n");
}

// "-" is standard output, as `list -` reads standard input: the same bytes as a file, never a
// file named "-", never on a terminal, and never into a file it packs.
TEST_F(CreateCli, DashWritesTheArchiveToStandardOutput) {
    writeFile(tmp / "A.TXT", "a");
    writeFile(tmp / "B.BMP", "bee");
    ASSERT_EQ(runCli({"create", "FILE.VCT", "A.TXT", "B.BMP"}, dir()).status, 0);
    const auto piped = runCli({"create", "-", "A.TXT", "B.BMP"}, dir());
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Equal bytes also mean that nothing about the destination, such as its name, gets into the
    // archive.
    EXPECT_EQ(piped.out, readFile(tmp / "FILE.VCT"));
    EXPECT_FALSE(fs::exists(tmp / "-"));

    const auto terminal =
        runCli({"create", "-", "A.TXT"}, dir(), {.terminalStderr = true, .terminalStdout = true});
    // Status 2 here, against 1 for the refusal below, where the command line is acceptable but the
    // files are not.
    EXPECT_EQ(terminal.status, 2);
    EXPECT_NE(terminal.err.find("standard output is a terminal"), std::string::npos)
        << terminal.err;

    // Standard output is A.TXT itself. The arguments "-" and "A.TXT" share no name, so the clash
    // can only be found from the file behind the descriptor.
    const auto intoItself =
        runCli({"create", "-", "A.TXT"}, dir(), {.stdoutPath = (tmp / "A.TXT").string()});
    EXPECT_EQ(intoItself.status, 1);
    EXPECT_EQ(intoItself.err,
              "quillmere-cli: A.TXT: the archive being written, not packed into itself\n");
}

// Makes `node` at t/name; false where the system does not let this process.
std::function<bool(const TempDir&)> node(testing::Node node, const char* name) {
    // The closure runs later, once a case has its directory, so it captures by value. Only the
    // pointer `name` is copied: pass a string literal or something else that outlives the table.
    return [=](const TempDir& t) { return testing::makeNode(t / name, node); };
}

TEST(CreateCliRefusals, RefuseBeforeWritingAnything) {
    using testing::Node;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Without the program's prefix and the line end, which the check in the loop adds.
        std::string line;
        // Runs after A.TXT and OLD.VCT are in place; returning false leaves the case out and does
        // not fail it.
        std::function<bool(const TempDir&)> prepare;
    };
    // OLD.VCT is a sound archive in these cases, so the target is the only thing left to refuse.
    const auto like = [](const std::string& target) {
        return std::vector<std::string>{"create", "--like", "OLD.VCT", target, "A.TXT"};
    };
    const std::vector<Case> cases = {
        {"the target is a directory",
         {"create", "OUT", "A.TXT"},
         "OUT: not a regular file",
         node(Node::Directory, "OUT")},
        {"the target is a FIFO",
         {"create", "OUT", "A.TXT"},
         "OUT: not a regular file",
         node(Node::Fifo, "OUT")},
        {"the target is a socket",
         {"create", "OUT", "A.TXT"},
         "OUT: not a regular file",
         node(Node::Socket, "OUT")},
        {"the target is a device",
         {"create", "OUT", "A.TXT"},
         "OUT: not a regular file",
         node(Node::Device, "OUT")},
        {"the target is a link to nothing",
         {"create", "OUT", "A.TXT"},
         "OUT: a symbolic link to nothing",
         node(Node::DanglingLink, "OUT")},
        {"like, the target is a device", like("OUT"), "OUT: not a regular file",
         node(Node::Device, "OUT")},
        {"like, the target is a FIFO", like("OUT"), "OUT: not a regular file",
         node(Node::Fifo, "OUT")},
        {"like, the target is a link to nothing", like("OUT"), "OUT: a symbolic link to nothing",
         node(Node::DanglingLink, "OUT")},
        // Never waiting on a FIFO that nobody writes.
        {"like a FIFO",
         {"create", "--like", "LIKE", "NEW.VCT", "A.TXT"},
         "LIKE: not a regular file",
         node(Node::Fifo, "LIKE")},
        {"like a device",
         {"create", "--like", "LIKE", "NEW.VCT", "A.TXT"},
         "LIKE: not a regular file",
         node(Node::Device, "LIKE")},
        {"like a directory",
         {"create", "--like", "LIKE", "NEW.VCT", "A.TXT"},
         "LIKE: not a regular file",
         node(Node::Directory, "LIKE")},
        {"the archive named as its own input",
         {"create", "OLD.VCT", "A.TXT", "OLD.VCT"},
         "OLD.VCT: the archive being written, not packed into itself",
         [](const TempDir&) { return true; }},
        {"an input is a socket",
         {"create", "OLD.VCT", "A.TXT", "S.TXT"},
         "S.TXT: not a regular file or directory",
         node(Node::Socket, "S.TXT")},
        {"like a socket",
         {"create", "--like", "LIKE", "NEW.VCT", "A.TXT"},
         "LIKE: not a regular file",
         node(Node::Socket, "LIKE")},
        {"an input that is not there, with a name no member could have",
         {"create", "OLD.VCT", "A.TXT", "notes"},
         "notes: cannot read: No such file or directory",
         [](const TempDir&) { return true; }},
        {"two files of one name",
         {"create", "OLD.VCT", "a", "b"},
         "b/SAME.TXT: same name as a/SAME.TXT, whose file extracting would replace",
         [](const TempDir& t) {
             // Members carry no directory, so a/SAME.TXT and b/SAME.TXT would both become
             // SAME.TXT.
             fs::create_directory(t / "a");
             fs::create_directory(t / "b");
             writeFile(t / "a" / "SAME.TXT", "1");
             writeFile(t / "b" / "SAME.TXT", "2");
             return true;
         }},
    };
    std::vector<std::string> cannot;
    for (const Case& c : cases) {
        TempDir t;
        writeFile(t / "A.TXT", "a");
        // Several cases name this archive as their target, so its unchanged bytes show that the
        // refusal came before any writing.
        ArchiveBuilder().member("OLD", "TXT", "old").write(t / "OLD.VCT");
        const std::string old = readFile(t / "OLD.VCT");
        if (!c.prepare(t)) {
            cannot.push_back(c.what);
            continue;
        }
        // Taken after `prepare`, so that the node it made counts as already there. A leftover
        // temporary or a NEW.VCT would show up as a difference.
        const auto before = testing::entriesIn(t.path());
        const auto r = runCli(c.args, t.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "quillmere-cli: " + c.line + "\n") << c.what;
        EXPECT_EQ(testing::entriesIn(t.path()), before) << c.what;
        EXPECT_EQ(readFile(t / "OLD.VCT"), old) << c.what;
    }
    // Skipping waits until the loop is over, so the other cases have been checked by then. A
    // failure among them still fails the test, since in GoogleTest a failure outweighs a skip.
    if (!cannot.empty()) GTEST_SKIP() << "no device node can be made here: " << cannot.front();
}

// A link at the target is written through: the file it names is replaced, the link stays.
TEST_F(CreateCli, WritesThroughALinkAtTheTarget) {
    writeFile(tmp / "A.TXT", "a");
    fs::create_directory(tmp / "real");
    writeFile(tmp / "real" / "OLD.VCT", "old");
    // A relative link target is resolved from the directory of the link, here the test's own.
    fs::create_symlink("real/OLD.VCT", tmp / "L.VCT");
    // The order matters: real/OLD.VCT starts as three bytes of text, and the plain create turns it
    // into the archive that the second round reads with --like.
    for (const bool like : {false, true}) {
        auto args = std::vector<std::string>{"create", "L.VCT", "A.TXT"};
        // Inserting after the first element gives: create --like real/OLD.VCT L.VCT A.TXT.
        if (like) args.insert(args.begin() + 1, {"--like", "real/OLD.VCT"});
        const auto r = runCli(args, dir());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fs::read_symlink(tmp / "L.VCT"), "real/OLD.VCT");
        EXPECT_EQ(runCli({"list", "real/OLD.VCT"}, dir()).out, "A.TXT\n");
        // Also shows that no temporary is left beside the real file.
        EXPECT_EQ(namesIn(tmp / "real"), std::vector<std::string>{"OLD.VCT"});
    }
}

// Run twice into the directory it packs, create skips its own archive.
TEST_F(CreateCli, NeverPacksTheArchiveItWrites) {
    fs::create_directory(tmp / "d");
    writeFile(tmp / "d" / "A.TXT", "a");
    // This run puts X.VCT into d, so the next one finds it among its inputs.
    ASSERT_EQ(runCli({"create", "d/X.VCT", "d"}, dir()).status, 0);
    const auto r = runCli({"create", "d/X.VCT", "d"}, dir());
    EXPECT_EQ(r.status, 0);
    // Found while reading a directory, the archive is passed over with status 0; named as an input
    // of its own, it is refused with status 1, as in the table above.
    EXPECT_EQ(r.err, "quillmere-cli: d/X.VCT: skipped, the archive being written\n");
    EXPECT_EQ(runCli({"list", "d/X.VCT"}, dir()).out, "A.TXT\n");
}

// A limit is a failure that names it and leaves nothing; with one descriptor to spare, what runs
// out is the descriptors, not the code page converter that happens to need one.
TEST(CreateCliLimits, AreAFailureThatNamesTheLimitAndLeavesNothing) {
    struct Case {
        CliLimits limits;
        std::string line;
    };
    // A.DAT alone has 5000 bytes, so the archive passes 1000 bytes whatever else it holds.
    std::vector<Case> cases = {{{.fileSize = 1000}, "BIG.VCT: cannot write: File too large"}};
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own in the child.
    cases.push_back({{.openFiles = 4}, "in/B.DAT: cannot read: Too many open files"});
#endif
    for (const Case& c : cases) {
        TempDir t;
        fs::create_directory(t / "in");
        writeFile(t / "in" / "A.DAT", std::string(5000, 'a'));
        writeFile(t / "in" / "B.DAT", "b");
        const auto r = runCli({"create", "BIG.VCT", "in"}, t.path(), c.limits);
        // By default SIGXFSZ kills a process that writes past its file-size limit. The program has
        // to outlive that to print its message and exit with 1.
        EXPECT_EQ(r.signal, 0) << c.line;
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.err, "quillmere-cli: " + c.line + "\n");
        // Neither BIG.VCT nor a temporary may remain.
        EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"in"}) << c.line;
    }
}

TEST_F(CreateCli, LikeKeepsTheOldNameFieldsAndOrderAndAddsNewNamesSorted) {
    // Byte 23 of Z.TXT's record is set, and the old order is not sorted.
    std::string z = "Z" + std::string(19, ' ') + "TXT\x7F";
    ArchiveBuilder(4)
        .headerBytes("header to keep")
        .rawRecord(z, 0, 0)
        .member("A", "TXT", "old a")
        .member("\x95\x5C", "TXT", "omote")
        .member("GONE", "TXT", "removed before the repack")
        .write(tmp / "OLD.VCT");
    // Without -o the members go to a directory named after the archive, here OLD.
    ASSERT_EQ(runCli({"extract", "-q", "OLD.VCT"}, dir()).status, 0);
    fs::remove(tmp / "OLD" / "GONE.TXT");
    writeFile(tmp / "OLD" / "A.TXT", "new a");
    // N2 is written before N1, so the listing below shows sorting and not the order of creation.
    writeFile(tmp / "OLD" / "N2.DAT", "2");
    writeFile(tmp / "OLD" / "N1.DAT", "1");
    const auto r = runCli({"create", "--like", "OLD.VCT", "NEW.VCT", "OLD"}, dir());
    ASSERT_EQ(r.status, 0) << r.err;
    // Z, A and 表 keep their old places, GONE drops out because its file was removed, and the new
    // names follow.
    EXPECT_EQ(runCli({"list", "NEW.VCT"}, dir()).out, "Z.TXT\nA.TXT\n表.TXT\nN1.DAT\nN2.DAT\n");
    const std::string old = readFile(tmp / "OLD.VCT"), now = readFile(tmp / "NEW.VCT");
    // These bytes stay the same although the old archive has four members and the new one five.
    EXPECT_EQ(now.substr(0, 50), old.substr(0, 50));
    // Z.TXT comes first in both archives. Its 24 bytes are 1 for the stem, 19 spaces, 3 for the
    // extension and the odd last byte, which a name field rebuilt from "Z.TXT" would not bring
    // back.
    EXPECT_EQ(now.substr(50, 24), z);
    ASSERT_EQ(runCli({"extract", "-q", "NEW.VCT"}, dir()).status, 0);
    // The name fields come from the old archive, but the data must come from the edited file.
    EXPECT_EQ(readFile(tmp / "NEW" / "A.TXT"), "new a");
}

}  // namespace
}  // namespace vct
