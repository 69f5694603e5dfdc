// The real binary: exit statuses, the lines on stderr and stdout, the files it writes.
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/check.h"
#include "vct/io.h"

namespace vct {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::CliLimits;
using testing::CliProcess;
using testing::namesIn;
using testing::readFile;
using testing::runCli;
using testing::TempDir;
using testing::threeMembers;
using testing::writeFile;
using Args = std::vector<std::string>;
using namespace std::string_literals;

// Gives each test a fresh temporary directory and runs the binary inside it. Archive names in
// arguments and expected messages are therefore relative, and a comparison of the whole error text
// needs no knowledge of where the directory lies.
class Cli : public ::testing::Test {
protected:
    fs::path dir() const { return tmp.path(); }
    TempDir tmp;
};

// Each case is wrong in its arguments alone: A.VCT exists and can be read, so a status of 2 cannot
// come from a missing file, which would give 1.
TEST_F(Cli, UsageErrorsExitTwoAndWriteNothing) {
    threeMembers().write(tmp / "A.VCT");
    const std::vector<Args> cases = {
        {},
        {"frobnicate"},
        {"extract"},
        {"extract", "A.VCT", "A.VCT", "-o", "out"},
        {"extract", "--bogus", "A.VCT"},
        {"list"},
        {"list", "--long", "--json", "A.VCT"},
        {"create", "B.VCT"},
        {"create", "--kind", "5", "B.VCT", "A.VCT"},
        {"create", "--kind", "1", "--like", "A.VCT", "B.VCT", "A.VCT"},
        {"check"},
    };
    for (const Args& args : cases) {
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(r.err.starts_with("quillmere-cli: ")) << r.err;
        // Counting newlines proves the message is one line; a usage text printed after it would
        // raise the count.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Neither the directory out nor B.VCT, which some of the cases name as targets, may have come
    // about.
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"A.VCT"}));
}

TEST_F(Cli, VersionAndHelp) {
    for (const char* spelling : {"--version", "-V"})
        EXPECT_EQ(runCli({spelling}, dir()).out, "quillmere-cli " QUILLMERE_VERSION "\n");
    const auto help = runCli({"--help"}, dir());
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"extract", "list", "create", "check"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    const auto extractHelp = runCli({"extract", "--help"}, dir());
    EXPECT_EQ(extractHelp.status, 0);
    EXPECT_NE(extractHelp.out.find("--keep"), std::string::npos);
    // Every help fits a terminal of 80 columns, each command's that the program's help lists.
    std::vector<std::string> commands;
    // The heading with its newline is 10 characters long, so the scan starts on the line below it.
    // It goes on while lines begin with two spaces and takes the word after them: for a line "
    // list  ..." starting at 0 the next space is at 6, and 6 - 0 - 2 gives the 4 characters of
    // "list".
    const std::size_t listed = help.out.find("commands:\n");
    ASSERT_NE(listed, std::string::npos) << help.out;
    for (std::size_t at = listed + 10; help.out.compare(at, 2, "  ") == 0;
         at = help.out.find('\n', at) + 1)
        commands.push_back(help.out.substr(at + 2, help.out.find(' ', at + 2) - at - 2));
    // Without a lower bound, a heading followed by differently indented lines would give no
    // commands, and the width check below would pass without checking anything.
    EXPECT_GE(commands.size(), 4u);
    for (const std::string& command : commands) {
        // The program's own help is appended to each command's, so one loop measures both. The
        // difference end - at is the line's length in bytes without its newline, which equals its
        // columns as long as the text is ASCII.
        const std::string text = runCli({command, "--help"}, dir()).out + help.out;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1)
            EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
    }
}

// Usage errors in one style: one lowercase line that names every unknown option and says where
// to look.
TEST_F(Cli, UsageLinesNameWhatIsWrong) {
    threeMembers().write(tmp / "A.VCT");
    const std::string extractHelp = "; see quillmere-cli extract --help";
    // The expected texts leave out the program's prefix and the final newline, which the
    // comparison adds. Several unknown options share one line in the order given, a cluster such
    // as -qz is blamed only for its unknown letter, and -C is reported under its long name
    // --output.
    const std::vector<std::pair<Args, std::string>> rows = {
        {{"extract", "--bogus", "-x", "A.VCT", "--frob=1"},
         "unknown options --bogus, -x and --frob" + extractHelp},
        {{"extract", "-qz", "A.VCT"}, "unknown option -z" + extractHelp},
        {{"-x"}, "unknown option -x; see quillmere-cli --help"},
        {{"extract"}, "missing ARCHIVE" + extractHelp},
        {{"extract", "A.VCT", "-o"}, "-o needs a value" + extractHelp},
        {{"extract", "A.VCT", "-j", "0"},
         "-j takes a number from 1 to 256, not \"0\"" + extractHelp},
        {{"extract", "A.VCT", "--jobs=4x"},
         "--jobs takes a number from 1 to 256, not \"4x\"" + extractHelp},
        {{"extract", "--quiet=yes", "A.VCT"}, "--quiet takes no value" + extractHelp},
        {{"extract", "A.VCT", "A.VCT", "-C", "out"},
         "--output takes a single archive" + extractHelp},
        {{"extract", "-O", "-o", "out", "A.VCT"},
         "--to-stdout cannot come with --output" + extractHelp},
        {{"list", "A.VCT", "A.VCT"},
         "unexpected argument \"A.VCT\"; see quillmere-cli list --help"},
        {{"list", "-l", "--json", "A.VCT"},
         "--json cannot come with --long; see quillmere-cli list --help"},
        {{"create", "--kind", "5", "B.VCT", "A.VCT"},
         "--kind takes a number from 0 to 4, not \"5\"; see quillmere-cli create --help"},
        {{"extract", "--o", "out", "A.VCT"}, "--o is ambiguous: --output or --only" + extractHelp},
        {{"extract", "--ver", "A.VCT"}, "--ver is ambiguous: --version or --verbose" + extractHelp},
    };
    for (const auto& [args, line] : rows) {
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.err, "quillmere-cli: " + line + "\n");
        // Usage errors belong on stderr alone, so a script that reads stdout gets nothing it could
        // take for a result.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"A.VCT"}));
}

// -T and -X read names and patterns from a file or standard input, one a line or NUL-terminated
// with --null; -T's names are taken literally, wildcards and all.
TEST_F(Cli, NamesAndPatternsFromAFile) {
    // The member B*.TXT tells a literal name from a pattern: taken as a wildcard it would pick
    // BC.TXT as well.
    ArchiveBuilder()
        .member("A", "TXT", "a")
        .member("B*", "TXT", "star")
        .member("BC", "TXT", "bc")
        .member("D", "BMP", "d")
        .write(tmp / "L.VCT");
    // The list mixes a CRLF line end, a name in the other letter case and a blank line at the end;
    // none of them may change what is picked.
    writeFile(tmp / "names", "B*.TXT\r\nd.bmp\n\n");
    // The length is given because a plain C string would stop at the first NUL: 5 bytes of
    // "*.BMP", a NUL, 3 bytes of "A.*" and a NUL make 10.
    writeFile(tmp / "patterns0", std::string("*.BMP\0A.*\0", 10));
    struct Row {
        Args args;
        std::string out;
        std::optional<std::string> stdinText = {};
    };
    // In the last row --null covers both lists. The names file holds no NUL, so its lines are not
    // split and no member is picked; split at newlines, it would still have given B*.TXT, which
    // neither exclusion matches.
    const std::vector<Row> rows = {
        {{"list", "-T", "names", "L.VCT"}, "B*.TXT\nD.BMP\n"},
        {{"list", "--exclude-from", "patterns0", "--null", "L.VCT"}, "B*.TXT\nBC.TXT\n"},
        {{"list", "--files-from=-", "L.VCT"}, "A.TXT\n", "A.TXT\n"},
        {{"list", "-T", "names", "-X", "patterns0", "--null", "L.VCT"}, ""},
    };
    for (const Row& row : rows) {
        CliLimits limits;
        // A row without text leaves the optional empty, so that child gets no pipe and keeps the
        // stdin of the test process.
        limits.stdinPipe = row.stdinText;
        const auto r = runCli(row.args, dir(), limits);
        EXPECT_EQ(r.out, row.out) << row.args[2];
    }
    // create packs the files -T names, after those on the command line.
    writeFile(tmp / "X.TXT", "x");
    writeFile(tmp / "Y.TXT", "y");
    writeFile(tmp / "pack", "Y.TXT\n");
    // X.TXT stands on the command line and Y.TXT in the list, so the order of the new archive's
    // members shows which source is taken first.
    ASSERT_EQ(runCli({"create", "-T", "pack", "NEW.VCT", "X.TXT"}, dir()).status, 0);
    EXPECT_EQ(runCli({"list", "NEW.VCT"}, dir()).out, "X.TXT\nY.TXT\n");
    const auto missing = runCli({"list", "-T", "nothing", "L.VCT"}, dir());
    // An unreadable list counts as a usage error with status 2, whereas an archive that cannot be
    // read gives 1.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "quillmere-cli: nothing: No such file or directory; see quillmere-cli "
              "list --help\n");
}

// `extract BG.VCT SE1.WAV` as tar and unzip read it: the second operand is no file but a member of
// the archive before it. Nothing is written; the line says how to ask for it.
TEST_F(Cli, AnOperandThatIsAMemberPointsAtOnly) {
    // The operand is typed in lower case while the member is SE1.WAV: the lookup ignores case, and
    // the suggested command repeats the operand as it was typed.
    threeMembers().write(tmp / "BG.VCT");
    const auto r = runCli({"extract", "BG.VCT", "se1.wav"}, dir());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "quillmere-cli: se1.wav: no such file, but a member of BG.VCT; to extract only it: "
              "quillmere-cli extract --only se1.wav BG.VCT\n");
    // The listing is taken before the next run, which has no member hint to stop it and may create
    // a directory for BG.VCT.
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"BG.VCT"}));
    // A missing operand that names no member is an archive that cannot be read, as before.
    EXPECT_EQ(runCli({"extract", "-q", "BG.VCT", "NONE.VCT"}, dir()).status, 1);
}

// A long option may be shortened to any prefix that only it begins, as getopt_long allows, and
// --help and --version work after a command too.
TEST_F(Cli, UniqueAbbreviationsAndVersionAfterACommand) {
    threeMembers().write(tmp / "A.VCT");
    // Comparing with the output of the full spelling keeps the test free of the long listing's
    // layout, which another test pins down.
    EXPECT_EQ(runCli({"list", "--lo", "A.VCT"}, dir()).out,
              runCli({"list", "--long", "A.VCT"}, dir()).out);
    // Abbreviation also has to work with a value attached by an equals sign, as in --outp=out; the
    // file found under out shows that the value arrived.
    const auto quiet = runCli({"extract", "--qu", "--outp=out", "A.VCT"}, dir());
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::exists(tmp / "out" / "SE1.WAV"));
    const std::string version = runCli({"--version"}, dir()).out;
    EXPECT_TRUE(version.starts_with("quillmere-cli ")) << version;
    // Two of these command lines lack operands their command needs, so a status of 0 shows that
    // the version request wins over the complaint about missing ones.
    for (const Args& args :
         {Args{"extract", "--version"}, Args{"list", "-V", "A.VCT"}, Args{"create", "--vers"}}) {
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, version) << args[0];
    }
    EXPECT_TRUE(runCli({"check", "--he"}, dir()).out.starts_with("usage: quillmere-cli check"));
}

// A value is taken as it stands: brackets, commas and a leading dash are characters like any
// other, and "--" ends the options.
TEST_F(Cli, PatternsAndPathsAreTakenAsTyped) {
    // Each member name has a character that a pattern or an option parser could treat specially:
    // brackets, a leading dash or a comma. ALPHA and M00000 are the plain ones that a pattern
    // taken too widely would pick by mistake.
    ArchiveBuilder()
        .member("M00000", "DAT", "m")
        .member(std::string("[]\0", 3), "TXT", "brackets")  // the NUL ends the name: "[]"
        .member("-X", "DAT", "dash")
        .member("A,B", "TXT", "comma")
        .member("ALPHA", "BMP", "a")
        .write(tmp / "P.VCT");
    struct Row {
        Args args;
        std::string out;
    };
    // An empty pair of brackets is no character class and matches the name "[]" itself, while
    // "[!A]*" picks names that do not start with A. Excluding that and "A,*" leaves ALPHA.BMP
    // alone of the five.
    const std::vector<Row> rows = {
        {{"list", "--only", "[M]00000.DA[T]", "P.VCT"}, "M00000.DAT\n"},
        {{"list", "--only", "[]", "P.VCT"}, "[]\n"},
        {{"list", "P.VCT", "--only", "[!A]*"}, "M00000.DAT\n[]\n-X.DAT\n"},
        {{"list", "--only=-*", "P.VCT"}, "-X.DAT\n"},
        {{"list", "--only", "-*", "P.VCT"}, "-X.DAT\n"},
        {{"list", "--only", "A,B.TXT", "P.VCT"}, "A,B.TXT\n"},
        {{"list", "--exclude", "[!A]*", "--exclude", "A,*", "P.VCT"}, "ALPHA.BMP\n"},
        {{"list", "--exclude=[]", "--exclude", "-*", "--", "P.VCT"},
         "M00000.DAT\nA,B.TXT\nALPHA.BMP\n"},
        {{"check", "--only", "[]", "P.VCT"}, "P.VCT: 1 of 5 members, 0 failing, 0 warnings\n"},
    };
    for (const Row& row : rows) {
        const auto r = runCli(row.args, dir());
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(row.args) << r.err;
        EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    }
    // Paths too: a directory named with brackets and a comma, by -o and by -C.
    for (const char* spelling : {"-o", "-C"}) {
        // The spelling is part of the directory's name, which becomes "-o[a,b]" or "-C[a,b]". The
        // value thus starts with a dash and looks like an option itself, and the two rounds do not
        // share a directory.
        const std::string out = spelling + "[a,b]"s;
        const auto r = runCli({"extract", "-q", "--only", "[]", spelling, out, "P.VCT"}, dir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(namesIn(tmp / out), (std::vector<std::string>{"[]"}));
    }
    // An archive whose name looks like an option, after "--"; one with brackets for --like.
    fs::copy_file(tmp / "P.VCT", tmp / "-[o,ld].VCT");
    // The archive's name starts with a dash, so without the preceding "--" it would be parsed as
    // options.
    EXPECT_EQ(runCli({"list", "--only", "A*", "--", "-[o,ld].VCT"}, dir()).out,
              "A,B.TXT\nALPHA.BMP\n");
    writeFile(tmp / "NEW.TXT", "new");
    // With the equals sign the value belongs to --like even though it starts with a dash, so no
    // "--" is needed here.
    const auto like = runCli({"create", "--like=-[o,ld].VCT", "L.VCT", "NEW.TXT"}, dir());
    EXPECT_EQ(like.status, 0) << like.err;
    const auto excluded =
        runCli({"extract", "-q", "-C", "ex", "P.VCT", "--exclude", "*.DAT"}, dir());
    EXPECT_EQ(excluded.status, 0) << excluded.err;
    // The pattern *.DAT removes M00000.DAT and -X.DAT. The member "[]" stays because the NUL cut
    // off its extension too, and it sorts last since "[" follows the capital letters in byte
    // order.
    EXPECT_EQ(namesIn(tmp / "ex"), (std::vector<std::string>{"A,B.TXT", "ALPHA.BMP", "[]"}));
}

// With no -o the directory takes the archive's name without its extension, and the notice about
// creating it goes to stderr, so stdout stays empty.
TEST_F(Cli, ExtractWritesEveryMemberIntoTheProposedDirectory) {
    threeMembers().write(tmp / "BG.VCT");
    const auto r = runCli({"extract", "BG.VCT"}, dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "quillmere-cli: creating directory BG\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(namesIn(tmp / "BG"), (std::vector<std::string>{"BG01.BMP", "SE1.WAV", "表.TXT"}));
    EXPECT_EQ(readFile(tmp / "BG" / "BG01.BMP"), "first");
    EXPECT_EQ(readFile(tmp / "BG" / "SE1.WAV"), "second!");
    EXPECT_EQ(readFile(tmp / "BG" / "表.TXT"), "third member");

    // Into an existing directory there is nothing to announce; --quiet silences the notice.
    EXPECT_EQ(runCli({"extract", "BG.VCT"}, dir()).err, "");
    // The directory other does not exist yet, so a notice would be due here; its absence is the
    // work of --quiet and not of a directory that was already there.
    const auto quiet = runCli({"extract", "--quiet", "BG.VCT", "-o", "other"}, dir());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readFile(tmp / "other" / "SE1.WAV"), "second!");
}

// The captured stderr is a file in the other tests, so they see no bar; here it is a
// pseudo-terminal. With -q the terminal must stay empty, notice included.
TEST_F(Cli, AProgressBarOnlyOnATerminal) {
    threeMembers().write(tmp / "BG.VCT");
    const auto bar = runCli({"extract", "BG.VCT"}, dir(), {.terminalStderr = true});
    EXPECT_EQ(bar.status, 0);
    EXPECT_NE(bar.err.find("quillmere-cli: creating directory BG"), std::string::npos) << bar.err;
    // A full bar is 30 marks wide, and the total is the sum of the contents: 5 bytes of "first", 7
    // of "second!" and 12 of "third member" make 24.
    EXPECT_NE(bar.err.find("[" + std::string(30, '#') + "] 003 / 003  24 B"), std::string::npos)
        << bar.err;
    EXPECT_TRUE(bar.err.ends_with("\r\033[K")) << bar.err;  // the bar is gone at the end
    const auto quiet =
        runCli({"extract", "-q", "BG.VCT", "-o", "q"}, dir(), {.terminalStderr = true});
    EXPECT_EQ(quiet.err, "");
}

// With -v on one terminal, each name stands on a line of its own: the bar is cleared before it.
TEST_F(Cli, ListedNamesNeverShareTheBarsLine) {
    // The archive has 400 members of 2000 bytes, so the run has many moments at which a name and a
    // redrawn bar could meet on one line.
    ArchiveBuilder many;
    for (int i = 0; i < 400; ++i)
        many.member("F" + std::to_string(i), "TXT", std::string(2000, 'x'));
    many.write(tmp / "MANY.VCT");
    // Stdout and stderr share one terminal, whose text ends up in err; out stays empty because
    // nothing is written to the capture file.
    const auto r = runCli({"extract", "-v", "MANY.VCT"}, dir(),
                          {.terminalStderr = true, .terminalStdout = true});
    EXPECT_EQ(r.status, 0);
    std::size_t names = 0;
    // The loop rebuilds what a viewer would see of each line. From "[##] 001\r\033[KF1.TXT\r" it
    // drops the last return, then what stands before the remaining one, then the 3 bytes of the
    // erase sequence, and "F1.TXT" is left.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("\r")) line.pop_back();  // the terminal's own line end
        // What stays visible: a carriage return starts the line again.
        line.erase(0, line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
        if (line.starts_with("\033[K")) line.erase(0, 3);
        // Lines without a member name, such as the notice about the new directory, are not under
        // test.
        if (line.find(".TXT") == std::string::npos) continue;
        ++names;
        EXPECT_TRUE(line.starts_with("F") && line.ends_with(".TXT")) << line;
    }
    // The count guards against names that were lost or overwritten, which the check on single
    // lines would not notice.
    EXPECT_EQ(names, 400u);
}

// -O writes the picked members' bytes in directory order and nothing on disk; -v names each
// member, on stdout, or on stderr when stdout carries the bytes.
TEST_F(Cli, ToStdoutAndVerbose) {
    // NEG has a size of -7, which counts as no bytes, so it adds nothing to the output but is
    // still named by -v. The name with a backslash would be refused as a file, yet its bytes may
    // go to stdout because no file is made.
    ArchiveBuilder()
        .member("BG01", "BMP", "first")
        .member("..\\ODD", "TXT", "no file needed")
        .member("NEG", "DAT", "", 0, -7)
        .member("SE1", "WAV", "second!")
        .write(tmp / "BG.VCT");
    // OUT.DAT claims 4 bytes at offset 9000, far past the end of this tiny archive, so reading it
    // has to fail after A.TXT has been delivered.
    ArchiveBuilder().member("A", "TXT", "a").member("OUT", "DAT", "", 9000, 4).write(tmp / "X.VCT");
    struct Row {
        Args args;
        int status;
        std::string out, err;
    };
    // Members come in directory order whatever the order of the patterns: "*.WAV" stands before
    // "BG*", yet "first" precedes "second!". In the row with two archives the bytes read before
    // the failure are kept, giving "second!a" along with status 1.
    const std::vector<Row> rows = {
        {{"extract", "-O", "BG.VCT"}, 0, "firstno file neededsecond!", ""},
        {{"extract", "--to-stdout", "BG.VCT", "--only", "*.WAV", "--only", "BG*"},
         0,
         "firstsecond!",
         ""},
        {{"extract", "-Ov", "--exclude", "S*", "BG.VCT"},
         0,
         "firstno file needed",
         "BG01.BMP\n..\\ODD.TXT\nNEG.DAT\n"},
        {{"extract", "-O", "BG.VCT", "X.VCT", "--only", "[ASO]*"},
         1,
         "second!a",
         "quillmere-cli: X.VCT: OUT.DAT: cannot read: its bytes lie outside the archive\n"},
        {{"extract", "-O", "BG.VCT", "--only", "*.PNG"},
         1,
         "",
         "quillmere-cli: BG.VCT: no member matches \"*.PNG\"\n"},
        {{"extract", "-O", "NONE.VCT"},
         1,
         "",
         "quillmere-cli: NONE.VCT: cannot read: No such file or directory\n"},
    };
    for (const Row& row : rows) {
        const auto r = runCli(row.args, dir());
        EXPECT_EQ(r.status, row.status) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.err, row.err) << ::testing::PrintToString(row.args);
    }
    // No row may have left a directory behind, not even those that failed.
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"BG.VCT", "X.VCT"}));

    // Without -O the names go to stdout, and -q silences the notice about the new directory but
    // not the names that -v asks for.
    const auto verbose = runCli({"extract", "-v", "-q", "X.VCT", "--only", "A.*"}, dir());
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.out, "A.TXT\n");
    EXPECT_EQ(readFile(tmp / "X" / "A.TXT"), "a");
}

// "-" is standard input: a pipe is kept whole, since members lie anywhere in it.
TEST_F(Cli, AnArchiveFromAPipe) {
    // The directory of three members ends at offset 148, where the contents start, so LATE's 5
    // bytes at offset 100 lie inside the directory. They can be delivered only if input read
    // earlier is still at hand.
    ArchiveBuilder()
        .member("BG01", "BMP", "first")
        .member("SE1", "WAV", "second!")
        .member("LATE", "TXT", "", 100, 5)  // its bytes come before the others'
        .write(tmp / "BG.VCT");
    const std::string archive = readFile(tmp / "BG.VCT");
    struct Row {
        Args args;
        std::string input;
        int status;
        std::string out, err;
    };
    const std::string notVct = "quillmere-cli: standard input: not a VCT archive\n";
    // Extracting from standard input needs a target, since there is no archive name to derive a
    // directory from. Naming "-" twice is refused because a pipe cannot be read again; both are
    // usage errors with status 2.
    const std::vector<Row> rows = {
        {{"list", "-"}, archive, 0, "BG01.BMP\nSE1.WAV\nLATE.TXT\n", ""},
        {{"check", "-"},
         archive,
         0,
         "standard input: warning: member 3 LATE.TXT: shares bytes with the header or directory\n"
         "standard input: 3 members, 0 failing, 1 warning\n",
         ""},
        {{"extract", "-O", "-", "--only", "L*"}, archive, 0, archive.substr(100, 5), ""},
        {{"extract", "-q", "-", "-C", "piped"}, archive, 0, "", ""},
        {{"list", "-"}, "PK\x03\x04", 1, "", notVct},
        {{"list", "-"}, "", 1, "", notVct},
        {{"extract", "-o", "x", "-"}, "nope", 1, "", notVct},
        {{"list", "--only", "*.PNG", "-"},
         archive,
         1,
         "",
         "quillmere-cli: standard input: no member matches \"*.PNG\"\n"},
        {{"extract", "-"},
         archive,
         2,
         "",
         "quillmere-cli: an archive from standard input needs --output or --to-stdout; see "
         "quillmere-cli extract --help\n"},
        {{"check", "-", "-"},
         archive,
         2,
         "",
         "quillmere-cli: standard input can be read only once; see quillmere-cli check --help\n"},
    };
    for (const Row& row : rows) {
        // An empty input still sets the optional, so that child gets a pipe which ends at once and
        // not the stdin of the test.
        const auto r = runCli(row.args, dir(), {.stdinPipe = row.input});
        EXPECT_EQ(r.status, row.status) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.err, row.err) << ::testing::PrintToString(row.args);
    }
    EXPECT_EQ(readFile(tmp / "piped" / "SE1.WAV"), "second!");
    EXPECT_EQ(readFile(tmp / "piped" / "LATE.TXT"), archive.substr(100, 5));
    // The input "nope" was rejected before its output directory was created.
    EXPECT_FALSE(fs::exists(tmp / "x"));
    const auto json =
        nlohmann::json::parse(runCli({"check", "--json", "-"}, dir(), {.stdinPipe = archive}).out);
    // The JSON keeps the operand "-" as it was given, while the lines for people say "standard
    // input".
    EXPECT_EQ(json[0]["archive"], "-");
    EXPECT_EQ(json[0]["members"], 3);
}

// An archive without members is valid: the run succeeds and still leaves a directory, though an
// empty one.
TEST_F(Cli, ExtractOfAnEmptyArchiveSucceeds) {
    ArchiveBuilder().write(tmp / "EMPTY.VCT");
    const auto r = runCli({"extract", "EMPTY.VCT"}, dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(tmp / "EMPTY"));
}

TEST_F(Cli, ExtractFailuresAreOneLineEach) {
    writeFile(tmp / "ZIP.VCT", "PK\x03\x04 not ours");
    writeFile(tmp / "plain", "x");
    ArchiveBuilder()
        .member("OK", "TXT", "fine")
        .member("..\\EVIL", "TXT", "x")
        .write(tmp / "SEP.VCT");
    ArchiveBuilder().member("BAD", "DAT", "", 1000, 10).write(tmp / "OUT.VCT");
    threeMembers().write(tmp / "BG.VCT");
    // The two rows with the regular file plain fail at different points. For plain/sub the
    // directory cannot be made; plain itself exists, so nothing is created and the failure comes
    // with the first member, whose path is then named.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"extract", "NONE.VCT"}, "NONE.VCT: cannot read: No such file or directory"},
        {{"extract", "ZIP.VCT"}, "ZIP.VCT: not a VCT archive"},
        {{"extract", "-q", "SEP.VCT"}, "SEP.VCT: ..\\EVIL.TXT: name holds a \\, / or :, refused"},
        {{"extract", "-q", "OUT.VCT"},
         "OUT.VCT: BAD.DAT: cannot read: its bytes lie outside the archive"},
        {{"extract", "-q", "BG.VCT", "-o", "plain/sub"},
         "plain/sub: cannot create directory: Not a directory"},
        {{"extract", "BG.VCT", "-o", "plain"}, "plain/BG01.BMP: cannot write: Not a directory"},
    };
    for (const auto& [args, line] : cases) {
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, "quillmere-cli: " + line + "\n");
    }
    // This is where "..\EVIL.TXT" would land if the backslash were taken as a separator from
    // inside SEP.
    EXPECT_FALSE(fs::exists(tmp / "EVIL.TXT"));
    // OK.TXT precedes the refused member, so it is written and stays; a failure does not undo
    // earlier files.
    EXPECT_EQ(namesIn(tmp / "SEP"), (std::vector<std::string>{"OK.TXT"}));
    // The directory is made before the member's bytes are looked up, so it exists but holds
    // nothing.
    EXPECT_TRUE(fs::is_empty(tmp / "OUT"));
}

// By default the first failing member ends the run, as in the window; with --keep-going every
// member that can be written is, each failure is named, and the exit status is still 1.
TEST_F(Cli, KeepGoingWritesEveryMemberThatCanBeWritten) {
    // The bad members stand between good ones: BAD.DAT points to offset 1048576, far outside, and
    // the other has a separator in its name. A run that stops early therefore leaves C.TXT and
    // E.TXT unwritten.
    ArchiveBuilder()
        .member("A", "TXT", "a")
        .member("BAD", "DAT", "", 1 << 20, 10)
        .member("C", "TXT", "c")
        .member("..\\EVIL", "TXT", "x")
        .member("E", "TXT", "e")
        .write(tmp / "MIX.VCT");
    const auto first = runCli({"extract", "-q", "MIX.VCT", "-o", "first"}, dir());
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(namesIn(tmp / "first"), (std::vector<std::string>{"A.TXT"}));
    // With one job and with four the messages must be the same and in directory order, although
    // parallel work may finish in another order. Each round writes into its own directory, going1
    // or going4.
    for (const Args& jobs : {Args{"-j", "1"}, Args{"-j", "4"}}) {
        const fs::path out = tmp / ("going" + jobs[1]);
        Args args{"extract", "-q", "--keep-going", "MIX.VCT", "-o", out.filename()};
        args.insert(args.end(), jobs.begin(), jobs.end());
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(
            r.err,
            "quillmere-cli: MIX.VCT: BAD.DAT: cannot read: its bytes lie outside the archive\n"
            "quillmere-cli: MIX.VCT: ..\\EVIL.TXT: name holds a \\, / or :, refused\n"
            "quillmere-cli: MIX.VCT: 2 of 5 members could not be written\n");
        EXPECT_EQ(testing::filesIn(out),
                  (testing::Files{{"A.TXT", "a"}, {"C.TXT", "c"}, {"E.TXT", "e"}}));
    }
    // The two options do not go together, and the refusal is a usage error with status 2 instead
    // of the 1 for members that fail.
    EXPECT_EQ(runCli({"extract", "--keep-going", "-O", "MIX.VCT"}, dir()).status, 2);
}

TEST_F(Cli, AWriteThatFailsNamesTheFileAndLeavesNoPart) {
    ArchiveBuilder()
        .member("SMALL", "DAT", "tiny")
        .member("BIG", "DAT", std::string(100000, 'b'))
        .member("LATER", "DAT", "never")
        .write(tmp / "BG.VCT");
    // The limit of 65536 bytes lies between the 4 bytes of SMALL.DAT and the 100000 of BIG.DAT.
    // Passing it raises SIGXFSZ, whose default action kills, so an exit status of 1 also shows
    // that the child survives the signal and reports the failed write.
    const auto r = runCli({"extract", "-q", "BG.VCT"}, dir(), {.fileSize = 65536});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmere-cli: BG/BIG.DAT: cannot write: File too large\n");
    // Neither a truncated BIG.DAT nor a temporary file remains, and LATER.DAT is missing because
    // the run ended at the failure.
    EXPECT_EQ(namesIn(tmp / "BG"), (std::vector<std::string>{"SMALL.DAT"}));
}

// The broken archive stands between two good ones, so C.VCT shows that the run goes on after a
// failure while the status of 1 still records it.
TEST_F(Cli, ManyArchivesEachIntoItsOwnDirectoryPastABrokenOne) {
    ArchiveBuilder().member("A", "TXT", "from a").write(tmp / "A.VCT");
    writeFile(tmp / "B.VCT", "not an archive");
    ArchiveBuilder(3).member("C", "TXT", "from c").write(tmp / "C.VCT");
    const auto r = runCli({"extract", "-q", "A.VCT", "B.VCT", "C.VCT"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmere-cli: B.VCT: not a VCT archive\n");
    EXPECT_EQ(readFile(tmp / "A" / "A.TXT"), "from a");
    EXPECT_EQ(readFile(tmp / "C" / "C.TXT"), "from c");
    // A file that is no archive is refused before its directory is created.
    EXPECT_FALSE(fs::exists(tmp / "B"));
}

TEST_F(Cli, KeepLeavesExistingFilesAndSaysHowMany) {
    threeMembers().write(tmp / "BG.VCT");
    fs::create_directory(tmp / "BG");
    // The content differs from the member's, so a later read shows whether the file was replaced.
    writeFile(tmp / "BG" / "SE1.WAV", "mine");
    const auto r = runCli({"extract", "--keep", "BG.VCT"}, dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "quillmere-cli: BG.VCT: kept 1 existing file\n");
    EXPECT_EQ(readFile(tmp / "BG" / "SE1.WAV"), "mine");
    EXPECT_EQ(readFile(tmp / "BG" / "BG01.BMP"), "first");

    // Without --keep the member replaces it.
    EXPECT_EQ(runCli({"extract", "BG.VCT"}, dir()).status, 0);
    EXPECT_EQ(readFile(tmp / "BG" / "SE1.WAV"), "second!");
}

// Files are counted, not members: three members of one name find one file.
TEST_F(Cli, KeepCountsTheFilesKeptNotTheMembersOfTheirNames) {
    ArchiveBuilder builder;
    for (int round = 0; round < 3; ++round)
        builder.member("X", "TXT", "x").member("Y", "TXT", "y").member("NEW", "TXT", "new");
    builder.write(tmp / "REP.VCT");
    fs::create_directory(tmp / "REP");
    writeFile(tmp / "REP" / "X.TXT", "mine");
    writeFile(tmp / "REP" / "Y.TXT", "mine too");
    // The second run finds NEW.TXT too, which the first wrote.
    for (const auto& [jobs, kept] : {std::pair{"1", "2"}, std::pair{"4", "3"}}) {
        const auto r = runCli({"extract", "-q", "-k", "-j", jobs, "REP.VCT"}, dir());
        EXPECT_EQ(r.status, 0) << jobs;
        EXPECT_EQ(r.err, "quillmere-cli: REP.VCT: kept "s + kept + " existing files\n") << jobs;
    }
    // The files that were there keep their text after both runs; NEW.TXT alone came from the
    // archive.
    EXPECT_EQ(vct::testing::filesIn(tmp / "REP"),
              (vct::testing::Files{{"X.TXT", "mine"}, {"Y.TXT", "mine too"}, {"NEW.TXT", "new"}}));
}

// A member named like the archive, extracted into the archive's directory, or a hard link of the
// archive at a member's name, would replace it; it is refused as create refuses its own target.
TEST_F(Cli, ExtractionNeverReplacesTheArchiveItReads) {
    // SELF.VCT stands between A and B, so the files on disk show that the run got as far as the
    // refused member and no further.
    ArchiveBuilder()
        .member("A", "TXT", "a")
        .member("SELF", "VCT", "twelve bytes")
        .member("B", "TXT", "b")
        .write(tmp / "SELF.VCT");
    const std::string before = readFile(tmp / "SELF.VCT");
    fs::create_directory(tmp / "out");
    // The link has another path but is the same file, so comparing path names would not be enough
    // to recognise the archive.
    fs::create_hard_link(tmp / "SELF.VCT", tmp / "out" / "SELF.VCT");
    const std::string refused =
        "cannot write: the archive being read, which extraction never "
        "replaces";
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"extract", "-q", "-j", "1", "-o", ".", "SELF.VCT"}, "./SELF.VCT"},
        {{"extract", "-q", "-j", "4", "-o", ".", "SELF.VCT"}, "./SELF.VCT"},
        {{"extract", "-q", "-o", "out", "SELF.VCT"}, "out/SELF.VCT"},
    };
    for (const auto& [args, path] : cases) {
        const auto r = runCli(args, dir());
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.err, "quillmere-cli: " + path + ": " + refused + "\n");
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary archives,
        // which EXPECT_EQ would do.
        EXPECT_TRUE(readFile(tmp / "SELF.VCT") == before) << path;
        EXPECT_TRUE(readFile(tmp / "out" / "SELF.VCT") == before) << path;
    }
    EXPECT_EQ(readFile(tmp / "A.TXT"), "a");
    EXPECT_FALSE(fs::exists(tmp / "B.TXT")) << "the run ends at the refused member";
}

// Members of 1 MiB, each filled with its own byte, so that a signal lands inside a copy.
constexpr std::size_t BigMembers = 200, BigSize = 1 << 20;

// The letters repeat after 50 members: numbers 0 and 50 both give "A" (65), and number 49 gives
// "r" (114). Neighbours always differ, so bytes of the next member inside a file would show.
std::string bigContent(std::size_t i) {
    return std::string(BigSize, static_cast<char>('A' + i % 50));
}

TEST_F(Cli, AStopSignalFinishesTheMemberBeingWrittenAndEndsTheRun) {
    ArchiveBuilder big;
    for (std::size_t i = 0; i < BigMembers; ++i)
        big.member("M" + std::to_string(i), "DAT", bigContent(i));
    big.write(tmp / "BIG.VCT");
    // A closed terminal and a reader gone away stop the run as Ctrl-C does.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143},
                                         std::pair{SIGHUP, 129}, std::pair{SIGPIPE, 141}}) {
        const fs::path out = tmp / ("out" + std::to_string(signal));
        CliProcess child({"extract", "-q", "BIG.VCT", "-o", out.filename()}, dir());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The signal has to arrive after extraction has begun, so the loop waits for the first
        // file. The deadline of 20 seconds keeps a child that never writes one from hanging the
        // test.
        while (!fs::exists(out / "M0.DAT") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(child.pid(), signal);
        const auto r = child.wait();
        ASSERT_EQ(r.status, status) << r.err;
        // The count takes in whatever is in the directory, so a leftover temporary file would make
        // it disagree with the number in the message.
        const std::size_t written = std::distance(fs::directory_iterator(out), {});
        EXPECT_LT(written, BigMembers);
        EXPECT_EQ(r.err, "quillmere-cli: BIG.VCT: stopped after " + std::to_string(written) +
                             " of " + std::to_string(BigMembers) + " members\n");
        // The files present must be the first members in order, M0 to the last one counted, each
        // with its complete content; a gap or a file cut short fails here.
        for (std::size_t i = 0; i < written; ++i)
            EXPECT_TRUE(readFile(out / ("M" + std::to_string(i) + ".DAT")) == bigContent(i)) << i;
    }
}

// Started with a stop signal ignored (nohup, a shell's `&`), the run outlives it.
TEST_F(Cli, AStopSignalThatCameIgnoredStaysIgnored) {
    ArchiveBuilder big;
    for (std::size_t i = 0; i < BigMembers; ++i)
        big.member("M" + std::to_string(i), "DAT", bigContent(i));
    big.write(tmp / "BIG.VCT");
    for (const int signal : {SIGHUP, SIGINT}) {
        const fs::path out = tmp / ("out" + std::to_string(signal));
        CliLimits limits;
        // The child first resets the stop signals to their defaults and then ignores this one,
        // which execv carries over into the binary.
        limits.ignoredSignals = {signal};
        CliProcess child({"extract", "-q", "BIG.VCT", "-o", out.filename()}, dir(), limits);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(out / "M0.DAT") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(child.pid(), signal);
        const auto r = child.wait();
        EXPECT_EQ(r.status, 0) << signal << ": " << r.err;
        // All 200 files are there, so the signal neither ended the run nor made it skip members.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), BigMembers) << signal;
    }
}

// A FIFO for the child's stderr, already full: its first line waits until the test reads.
class FullStderr {
public:
    explicit FullStderr(fs::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("cannot mkfifo");
        // The reading end comes first: a nonblocking open for writing fails with ENXIO while a
        // FIFO has no reader, whereas one for reading succeeds without a writer. It also stays
        // open, so that the child's own open does not block.
        read_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        const int write = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        // Chunks of 4096 bytes fill the FIFO quickly, and single bytes then take up any room too
        // small for a chunk. Nonblocking writes up to PIPE_BUF, 4096 on Linux, go in whole or not
        // at all, so the count of filler bytes is exact.
        for (std::size_t chunk : {std::size_t{4096}, std::size_t{1}})
            while (::write(write, std::string(chunk, '.').data(), chunk) > 0) filled_ += chunk;
        ::close(write);
        ::fcntl(read_, F_SETFL, 0);
    }
    ~FullStderr() { ::close(read_); }
    const fs::path& path() const { return path_; }

    // Whether `pid` waits in a write to its stderr.
    static bool waitsOnIt(pid_t pid) {
        // Linux shows here the number of the system call a process is blocked in, followed by its
        // arguments in hexadecimal. The call number of write followed by 0x2 therefore means a
        // write to descriptor 2 that is waiting.
        const std::string syscall = readFile("/proc/" + std::to_string(pid) + "/syscall");
        return syscall.starts_with(std::to_string(SYS_write) + " 0x2 ");
    }
    // What the child wrote, once it has ended.
    std::string drained() {
        std::string text;
        char buffer[4096];
        // Reading is blocking again by now, so the loop ends when the last writer has closed the
        // FIFO. Called while the child runs, it also frees the room the child is waiting for.
        for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        // The filler was written first and so is read first; cutting it off leaves the child's
        // text. The minimum keeps substr from throwing if less than the filler came back.
        return text.substr(std::min(filled_, text.size()));
    }

private:
    fs::path path_;
    int read_ = -1;
    // Number of filler bytes that stand before the child's own output.
    std::size_t filled_ = 0;
};

// A signal that comes once every member is written still ends the command, and the words say so.
TEST_F(Cli, AStopSignalAfterTheLastMemberIsSaid) {
    threeMembers().write(tmp / "BG.VCT");
    // This run puts all three files in place, so the next one, with --keep, has nothing to write
    // and comes straight to its closing line.
    ASSERT_EQ(runCli({"extract", "-q", "BG.VCT"}, dir()).status, 0);
    FullStderr err(tmp / "err");
    // Keeping every file, the run's first line comes after its last member.
    CliProcess child({"extract", "-q", "--keep", "BG.VCT"}, dir(), {.stderrPath = err.path()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Once the child is blocked on stderr, its last member is certainly done while the command has
    // not ended, which is the moment the signal has to hit.
    while (!FullStderr::waitsOnIt(child.pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child.pid(), SIGTERM);
    std::string said;
    // Reading and waiting must overlap: the child cannot end before its stderr is read, and the
    // reader sees the end only when the child has gone. Waiting first on a single thread would
    // hang.
    std::thread reader([&] { said = err.drained(); });
    const auto r = child.wait();
    reader.join();
    EXPECT_EQ(r.status, 143);
    // The line that was blocked still comes out whole, and the words about the signal follow it
    // with the full count.
    EXPECT_EQ(said,
              "quillmere-cli: BG.VCT: kept 3 existing files\n"
              "quillmere-cli: BG.VCT: stopped after 3 of 3 members\n");
}

TEST_F(Cli, AStopSignalDuringCreateLeavesTheOldArchiveAndNoTemporary) {
    fs::create_directory(tmp / "src");
    for (std::size_t i = 0; i < BigMembers; ++i)
        writeFile(tmp / "src" / ("M" + std::to_string(i) + ".DAT"), bigContent(i));
    writeFile(tmp / "OLD.VCT", "old");
    CliProcess child({"create", "OLD.VCT", "src"}, dir());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The directory starts with two entries, OLD.VCT and src, so a third one is the temporary file
    // the new archive is being written to.
    while (namesIn(dir()).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the temporary appeared
    ::kill(child.pid(), SIGINT);
    const auto r = child.wait();
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err, "quillmere-cli: OLD.VCT: stopped, nothing written\n");
    // The temporary file is gone again, and the old archive is compared next to show that it was
    // not replaced.
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"OLD.VCT", "src"}));
    EXPECT_EQ(readFile(tmp / "OLD.VCT"), "old");
}

TEST_F(Cli, ListPrintsNamesOffsetsSizesAndRawBytes) {
    // The bytes 95 5C are the Shift-JIS form of 表, whose second byte equals an ASCII backslash, so
    // a test for separators must not go byte by byte. The 81 at the end of BAD is a lead byte
    // without a valid partner and is shown as U+FFFD.
    ArchiveBuilder()
        .member("BG01", "BMP", "first")
        .member("\x95\x5C", "TXT", "", 0, -5)
        .member("BAD\x81", "DAT", "x")
        .write(tmp / "BG.VCT");
    const auto plain = runCli({"list", "BG.VCT"}, dir());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "BG01.BMP\n表.TXT\nBAD\uFFFD.DAT\n");
    // The contents start at 148, after the directory, and BAD's follow at 148 + 5 = 153. The total
    // of 6 bytes is 5 + 1: the size of -5 is listed as it stands but not added.
    const auto longer = runCli({"list", "--long", "BG.VCT"}, dir());
    EXPECT_EQ(longer.out,
              "        148           5  BG01.BMP\n"
              "          0          -5  表.TXT\n"
              "        153           1  BAD\uFFFD.DAT\n"
              "3 members, 6 bytes\n");
    EXPECT_EQ(runCli({"list", "-lh", "--only", "B*", "BG.VCT"}, dir()).out,
              "        148         5 B  BG01.BMP\n"
              "        153         1 B  BAD\uFFFD.DAT\n"
              "2 members, 6 B\n");
    // The raw field holds the name's bytes in hexadecimal, so a name that cannot be decoded is
    // still identified: 81 survives there while the readable name has a replacement character.
    const auto json = nlohmann::json::parse(runCli({"list", "--json", "BG.VCT"}, dir()).out);
    const auto expected = nlohmann::json::parse(R"([
        {"name": "BG01.BMP", "offset": 148, "size": 5, "raw": "424730312e424d50"},
        {"name": "表.TXT", "offset": 0, "size": -5, "raw": "955c2e545854"},
        {"name": "BAD\uFFFD.DAT", "offset": 153, "size": 1, "raw": "424144812e444154"}])");
    EXPECT_EQ(json, expected);

    // A C1 control (0x80 is U+0080) is "?" on a terminal, and an escape in JSON.
    ArchiveBuilder().member("C1\x80", "TXT", "x").write(tmp / "C1.VCT");
    EXPECT_EQ(runCli({"list", "C1.VCT"}, dir()).out, "C1?.TXT\n");
    // The text is searched before it is parsed, since parsing gives the same name whether the
    // control character was escaped or written out raw.
    const std::string c1 = runCli({"list", "--json", "C1.VCT"}, dir()).out;
    EXPECT_NE(c1.find(R"("C1\u0080.TXT")"), std::string::npos) << c1;
    EXPECT_EQ(nlohmann::json::parse(c1)[0]["name"], "C1\u0080.TXT");
}

TEST_F(Cli, ListFailsLikeExtract) {
    writeFile(tmp / "ZIP.VCT", "PK\x03\x04");
    // The last row names a directory, which differs from a missing file: it exists, but reading it
    // as a file fails with a reason of its own.
    for (const auto& [archive, line] : std::vector<std::pair<std::string, std::string>>{
             {"ZIP.VCT", "ZIP.VCT: not a VCT archive"},
             {"NONE.VCT", "NONE.VCT: cannot read: No such file or directory"},
             {".", ".: cannot read: Is a directory"}}) {
        const auto r = runCli({"list", archive}, dir());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quillmere-cli: " + line + "\n");
    }
}

// Whatever stdout is, output that does not reach it is a failure, said once.
TEST_F(Cli, OutputThatCannotBeWrittenIsOneLineAndExitOne) {
    threeMembers().write(tmp / "BG.VCT");
    ArchiveBuilder many;  // more than stdio's buffer, so that a write fails before the end
    for (int i = 0; i < 500; ++i) many.member("MEMBER" + std::to_string(i), "DAT", "x");
    many.write(tmp / "MANY.VCT");
    const std::vector<Args> commands = {
        {"list", "BG.VCT"},    {"list", "--long", "MANY.VCT"}, {"list", "--json", "MANY.VCT"},
        {"check", "BG.VCT"},   {"check", "--json", "BG.VCT"},  {"--version"},
        {"extract", "--help"}, {"extract", "-O", "BG.VCT"},
    };
    // Writing to /dev/full fails for lack of space, which a short output may not notice before its
    // buffer is flushed at the end. With descriptor 1 closed, the next file the child opens could
    // be given that number, as open takes the lowest free one.
    const std::vector<std::pair<CliLimits, std::string>> outputs = {
        {{.stdoutPath = "/dev/full"}, "No space left on device"},
        {{.closedStdout = true}, "Bad file descriptor"},
    };
    // Eight command lines on two kinds of broken output make 16 runs, and each must end with the
    // same single line, whatever the command had to print.
    for (const Args& args : commands) {
        for (const auto& [limits, reason] : outputs) {
            const auto r = runCli(args, dir(), limits);
            EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args) << reason;
            EXPECT_EQ(r.err, "quillmere-cli: standard output: cannot write: " + reason + "\n")
                << ::testing::PrintToString(args);
        }
    }
}

// Each odd case gets one line that says what is wrong, and its status.
TEST_F(Cli, OddCasesGetOneClearLine) {
    threeMembers().write(tmp / "BG.VCT");
    // The second name starts with a NUL, which ends it at once, so no file name is left. The
    // message therefore identifies the member by its number and by its bytes, 00 41 42 and then
    // the padding spaces and the extension.
    ArchiveBuilder()
        .member("OK", "TXT", "fine")
        .member(std::string("\0AB", 3), "TXT", "lost")
        .write(tmp / "NONAME.VCT");
    // Opening a FIFO for reading normally blocks until a writer comes, so these rows would hang if
    // the file's type were not looked at.
    ASSERT_EQ(::mkfifo((tmp / "PIPE.VCT").c_str(), 0600), 0);
    fs::create_directory(tmp / "sub");
    // Taking ".VCT" off these names leaves nothing, "." and "..", none of which is a new directory
    // beside the archive.
    for (const char* name : {".VCT", "..VCT", "...VCT"}) threeMembers().write(tmp / "sub" / name);
    threeMembers().write(tmp / ".VCT");
    fs::create_symlink(tmp / "nowhere", tmp / "lnk");
    writeFile(tmp / "plain", "x");
    fs::create_directory(tmp / "stale");
    // A child that has ended and been reaped supplies a process id that no longer belongs to it,
    // as a run that was killed would leave behind in a file name.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    std::string stale = ".qm-" + std::to_string(ended) + "-";
    // The name is padded with zeros to the fixed length of temporary names, less the 5 characters
    // of "0.tmp". For a process id of 1234 the part before the zeros has 9 characters, so 14 are
    // taken off the length.
    stale += std::string(vct::TemporaryNameLength - stale.size() - 5, '0') + "0.tmp";
    writeFile(tmp / "stale" / stale, "left by a kill");
    const std::string commands = "extract, list, create, check, mount, unmount, diff or patch";
    const std::string ownDirectory = ": no directory of its own beside it; name one with -o";
    struct Row {
        Args args;
        int status;
        std::string line;
    };
    const std::vector<Row> rows = {
        {{"bogus"}, 2, "\"bogus\" is not a command; the commands are " + commands},
        {{}, 2, "a command is needed: " + commands + "; see quillmere-cli --help"},
        {{"extract", "-q", "NONAME.VCT"},
         1,
         "NONAME.VCT: member 2 (name bytes 0041422020202020202020202020202020202020545854): "
         "name is not a file name, refused"},
        {{"list", "PIPE.VCT"}, 1, "PIPE.VCT: cannot read: not a regular file"},
        {{"check", "PIPE.VCT"}, 1, "PIPE.VCT: cannot read: not a regular file"},
        {{"extract", "PIPE.VCT", "-o", "out"}, 1, "PIPE.VCT: cannot read: not a regular file"},
        // C0 and C1 controls from the command line, as from an archive, never reach the terminal.
        {{"list", "NO\x1b[2J\xc2\x9b\x9bPE.VCT"},
         1,
         "NO?[2J??PE.VCT: cannot read: No such file or directory"},
        {{"extract", "-q", "BG.VCT", "-o", "BG.VCT\xc2\x85/x"},
         1,
         "BG.VCT?/x: cannot create directory: No such file or directory"},
        {{"extract", "sub/.VCT"}, 2, "sub/.VCT" + ownDirectory},
        {{"extract", "sub/..VCT"}, 2, "sub/..VCT" + ownDirectory},
        {{"extract", "sub/...VCT"}, 2, "sub/...VCT" + ownDirectory},
        {{"extract", "BG.VCT", ".VCT"}, 2, ".VCT" + ownDirectory},
        // Only a missing directory is announced before it is created.
        {{"extract", "BG.VCT", "-o", "lnk"},
         1,
         "lnk: cannot create directory: a symbolic link to nothing"},
        {{"extract", "BG.VCT", "-o", "plain/sub"},
         1,
         "plain/sub: cannot create directory: Not a directory"},
        {{"extract", "BG.VCT", "-o", "stale"},
         0,
         "stale: removed 1 temporary file that an ended run had left"},
    };
    // The expected text is compared whole, so it also shows what must not be said: no notice about
    // creating a directory comes before the errors for lnk and plain/sub.
    for (const Row& row : rows) {
        const auto r = runCli(row.args, dir());
        EXPECT_EQ(r.status, row.status) << row.line;
        EXPECT_EQ(r.err, "quillmere-cli: " + row.line + "\n");
    }
    // The refusals came before anything was written.
    EXPECT_EQ(namesIn(tmp / "sub"), (std::vector<std::string>{"...VCT", "..VCT", ".VCT"}));
    // The row with BG.VCT and .VCT was refused for its second operand before the first one was
    // extracted.
    EXPECT_FALSE(fs::exists(tmp / "BG"));
    EXPECT_EQ(namesIn(tmp / "NONAME"), (std::vector<std::string>{"OK.TXT"}));
}

// --only picks members by wildcards in any letter case; a pattern that picks nothing is named.
TEST_F(Cli, OnlyPicksMembersAndNamesAPatternThatPicksNone) {
    // Five members cover the cases: two of the same name, one whose bytes lie outside, one with a
    // two-byte character in its name, and one plain file that nothing interferes with.
    ArchiveBuilder()
        .member("BG01", "BMP", "first")
        .member("SE1", "WAV", "second!")
        .member("\x95\x5C", "TXT", "third member")
        .member("BG02", "BMP", "", 5000, 3)  // outside the archive
        .member("BG01", "BMP", "later")      // replaces the first
        .write(tmp / "BG.VCT");
    const std::string none = "quillmere-cli: BG.VCT: no member matches \"*.PNG\"\n";
    struct Row {
        Args args;
        int status;
        std::string out, err;
    };
    // A question mark stands for one character, so "?.txt" matches 表.TXT although the character
    // takes two bytes in the archive. A pattern that finds nothing gives status 1 but does not
    // hold back what the others picked, and check goes on numbering members by their place in the
    // whole archive.
    const std::vector<Row> rows = {
        {{"list", "--only", "*.bmp", "BG.VCT"}, 0, "BG01.BMP\nBG02.BMP\nBG01.BMP\n", ""},
        {{"list", "BG.VCT", "--only", "?.txt", "--only", "se[0-9].*"}, 0, "SE1.WAV\n表.TXT\n", ""},
        {{"list", "--only", "*.PNG", "--only", "表*", "BG.VCT"}, 1, "表.TXT\n", none},
        {{"check", "--only", "SE1.WAV", "BG.VCT"},
         0,
         "BG.VCT: 1 of 5 members, 0 failing, 0 warnings\n",
         ""},
        {{"check", "--only", "BG01.*", "BG.VCT"},
         0,
         "BG.VCT: warning: member 5 BG01.BMP: same name as member 1 BG01.BMP, whose file "
         "extracting would replace\n"
         "BG.VCT: 2 of 5 members, 0 failing, 1 warning\n",
         ""},
        {{"check", "--only", "*.PNG", "BG.VCT"},
         1,
         "BG.VCT: 0 of 5 members, 0 failing, 0 warnings\n",
         none},
    };
    for (const Row& row : rows) {
        const auto r = runCli(row.args, dir());
        EXPECT_EQ(r.status, row.status) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.err, row.err) << ::testing::PrintToString(row.args);
    }
    const auto json =
        nlohmann::json::parse(runCli({"check", "--json", "--only", "*.BMP", "BG.VCT"}, dir()).out);
    // The total stays 5 while picked counts the three bitmaps, the two called BG01 among them.
    EXPECT_EQ(json[0]["members"], 5);
    EXPECT_EQ(json[0]["picked"], 3);
    EXPECT_EQ(json[0]["ok"], false);  // BG02.BMP lies outside the archive

    // Extraction writes the picked members only, the later of equal names last, and leaves out
    // the one that would fail.
    const auto picked =
        runCli({"extract", "-q", "BG.VCT", "--only", "bg01.bmp", "--only", "*.txt"}, dir());
    EXPECT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(picked.err, "");
    // BG02.BMP, which cannot be read, was not picked, so it neither fails the run nor leaves a
    // file.
    EXPECT_EQ(namesIn(tmp / "BG"), (std::vector<std::string>{"BG01.BMP", "表.TXT"}));
    EXPECT_EQ(readFile(tmp / "BG" / "BG01.BMP"), "later");
    // The members left out are not counted either.
    const auto bar = runCli({"extract", "BG.VCT", "-o", "bar", "--only", "SE1.WAV"}, dir(),
                            {.terminalStderr = true});
    // The bar counts the single picked member and the 7 bytes of "second!", not the five members
    // of the archive.
    EXPECT_NE(bar.err.find("] 001 / 001  7 B"), std::string::npos) << bar.err;
    // One pattern matches and one does not: the match is still extracted, and the status is 1 for
    // the other.
    const auto unmatched = runCli(
        {"extract", "-q", "BG.VCT", "-o", "u", "--only", "SE1.WAV", "--only", "*.PNG"}, dir());
    EXPECT_EQ(unmatched.status, 1);
    EXPECT_EQ(unmatched.err, none);
    EXPECT_EQ(namesIn(tmp / "u"), (std::vector<std::string>{"SE1.WAV"}));
}

TEST_F(Cli, CreateFromADirectoryThenExtractGivesTheFilesBack) {
    fs::create_directories(tmp / "src" / "SUB");
    writeFile(tmp / "src" / "b.wav", "bee");
    writeFile(tmp / "src" / "A.TXT", "ay");
    // The explicit length of 3 keeps the leading NUL in the content, so the round trip is tested
    // with bytes that are not text.
    writeFile(tmp / "src" / "表.BMP", std::string("\0\x01\xff", 3));
    writeFile(tmp / "src" / "SUB" / "DEEP.TXT", "not taken");
    writeFile(tmp / "LAST.DAT", "");
    const auto r = runCli({"create", "OUT.VCT", "src", "LAST.DAT"}, dir());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quillmere-cli: src/SUB: skipped, a directory\n");
    // The files of the directory come sorted by bytes, capital A before small b and 表 last.
    // LAST.DAT follows them because src stands before it on the command line.
    EXPECT_EQ(runCli({"list", "OUT.VCT"}, dir()).out, "A.TXT\nb.wav\n表.BMP\nLAST.DAT\n");
    ASSERT_EQ(runCli({"extract", "-q", "OUT.VCT"}, dir()).status, 0);
    EXPECT_EQ(namesIn(tmp / "OUT"),
              (std::vector<std::string>{"A.TXT", "LAST.DAT", "b.wav", "表.BMP"}));
    // Each file is compared with its source, which shows that packing and extracting changed
    // neither the bytes nor the letter case of the names.
    for (const char* name : {"A.TXT", "b.wav", "表.BMP"})
        EXPECT_EQ(readFile(tmp / "OUT" / name), readFile(tmp / "src" / name)) << name;
}

TEST_F(Cli, CreateTakesTheKindOrAnotherArchivesHeader) {
    writeFile(tmp / "A.TXT", "ay");
    ASSERT_EQ(runCli({"create", "--kind", "3", "K.VCT", "A.TXT"}, dir()).status, 0);
    const std::string k = readFile(tmp / "K.VCT");
    // The s suffix makes a std::string that keeps the final NUL; as a plain C string the expected
    // value would be one byte short.
    EXPECT_EQ(k.substr(0, 4), "\x0C\x53\xEB\x00"s);
    EXPECT_EQ(k.substr(41, 5), "A    ");  // the first record follows the 41-byte header

    // This header is 50 bytes long, 9 more than that of the archive above. Comparing all 50 and
    // finding the first record right after them shows that the whole header was taken over, not
    // just the kind.
    ArchiveBuilder(4).headerBytes("keep these header bytes").write(tmp / "OLD.VCT");
    ASSERT_EQ(runCli({"create", "--like", "OLD.VCT", "L.VCT", "A.TXT"}, dir()).status, 0);
    const std::string old = readFile(tmp / "OLD.VCT"), like = readFile(tmp / "L.VCT");
    EXPECT_EQ(like.substr(0, 50), old.substr(0, 50));
    EXPECT_EQ(like.substr(50, 5), "A    ");

    writeFile(tmp / "NOT.VCT", "nope");
    const auto r = runCli({"create", "--like", "NOT.VCT", "N.VCT", "A.TXT"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmere-cli: NOT.VCT: not a VCT archive\n");
    // The model archive is read before the new one is begun, so a bad one leaves no file behind.
    EXPECT_FALSE(fs::exists(tmp / "N.VCT"));
}

TEST_F(Cli, CreateRefusesBeforeWritingAndKeepsTheOldArchive) {
    writeFile(tmp / "OK.TXT", "fine");
    writeFile(tmp / "NOEXT", "x");
    writeFile(tmp / "OLD.VCT", "old archive");
    // The acceptable file comes first, so writing could have begun before the bad name was met;
    // the old archive's content shows that the names are checked beforehand.
    const auto r = runCli({"create", "OLD.VCT", "OK.TXT", "NOEXT"}, dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmere-cli: NOEXT: name needs exactly 3 bytes after its last dot\n");
    EXPECT_EQ(readFile(tmp / "OLD.VCT"), "old archive");
    EXPECT_EQ(namesIn(dir()), (std::vector<std::string>{"NOEXT", "OK.TXT", "OLD.VCT"}));
}

TEST_F(Cli, CheckExitsOneOnlyForWhatWouldFail) {
    threeMembers().write(tmp / "CLEAN.VCT");
    // Both findings here are warnings: extraction would still succeed, with the second A.TXT
    // replacing the first and NEG.DAT left empty, so the status stays 0.
    ArchiveBuilder()
        .member("A", "TXT", "x")
        .member("A", "TXT", "y")
        .member("NEG", "DAT", "", 0, -7)
        .write(tmp / "WARN.VCT");
    ArchiveBuilder().member("A", "TXT", "", 500, 4).write(tmp / "FAIL.VCT");
    const auto clean = runCli({"check", "CLEAN.VCT"}, dir());
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "CLEAN.VCT: 3 members, 0 failing, 0 warnings\n");
    const auto warn = runCli({"check", "WARN.VCT"}, dir());
    EXPECT_EQ(warn.status, 0);
    EXPECT_EQ(warn.out,
              "WARN.VCT: warning: member 2 A.TXT: same name as member 1 A.TXT, whose file "
              "extracting would replace\n"
              "WARN.VCT: warning: member 3 NEG.DAT: size -7: extraction writes an empty file\n"
              "WARN.VCT: 3 members, 0 failing, 2 warnings\n");
    // A failing archive does not end the run. Findings go to stdout and the unreadable file is
    // named on stderr. With one record the archive is 84 bytes long, so the range from 500 to 504
    // lies wholly outside.
    const auto all = runCli({"check", "CLEAN.VCT", "FAIL.VCT", "NONE.VCT"}, dir());
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out,
              "CLEAN.VCT: 3 members, 0 failing, 0 warnings\n"
              "FAIL.VCT: fails: member 1 A.TXT: its 4 bytes at offset 500 lie outside the "
              "archive of 84 bytes\n"
              "FAIL.VCT: 1 member, 1 failing, 0 warnings\n");
    EXPECT_EQ(all.err, "quillmere-cli: NONE.VCT: cannot read: No such file or directory\n");
}

TEST_F(Cli, CheckJson) {
    ArchiveBuilder()
        .member("A", "TXT", "", 500, 4)
        .member("A", "TXT", "x")
        .member("NEG", "DAT", "", 0, -7)
        .write(tmp / "F.VCT");
    ASSERT_EQ(::mkfifo((tmp / "PIPE.VCT").c_str(), 0600), 0);
    // In JSON the archives that cannot be read get entries of their own with a finding, so the
    // array has one element for each operand, in the order given.
    const auto r = runCli({"check", "--json", "F.VCT", "NONE.VCT", "PIPE.VCT"}, dir());
    EXPECT_EQ(r.status, 1);
    const auto json = nlohmann::json::parse(r.out);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["archive"], "F.VCT");
    EXPECT_EQ(json[0]["members"], 3);
    EXPECT_EQ(json[0]["ok"], false);
    const auto& findings = json[0]["findings"];
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0]["kind"], "outside-archive");
    EXPECT_EQ(findings[0]["severity"], "failure");
    EXPECT_EQ(findings[0]["member"], 1);
    EXPECT_EQ(findings[1]["kind"], "same-name");
    EXPECT_EQ(findings[1]["severity"], "warning");
    EXPECT_EQ(findings[1]["member"], 2);
    // Both numbers count from 1: member 2 repeats the name of member 1, which is reported although
    // member 1 could not be extracted itself.
    EXPECT_EQ(findings[1]["other"], 1);
    EXPECT_EQ(findings[2]["kind"], "negative-size");
    EXPECT_EQ(findings[2]["severity"], "warning");
    EXPECT_EQ(findings[2]["member"], 3);
    EXPECT_EQ(findings[2]["message"], "member 3 NEG.DAT: size -7: extraction writes an empty file");
    EXPECT_EQ(json[1]["findings"][0]["kind"], "unreadable");
    EXPECT_EQ(json[2]["findings"][0]["kind"], "not-a-regular-archive");
    EXPECT_EQ(json[2]["findings"][0]["severity"], "failure");
    EXPECT_EQ(json[2]["findings"][0]["message"], "not a regular file");
}

// The kinds the man page explains, as the tags under FINDING KINDS.
std::set<std::string> documentedKinds() {
    const std::string page = readFile(QUILLMERE_MANPAGE);
    const std::size_t from = page.find("\n.SH FINDING KINDS\n");
    // The next section heading bounds the search. If the section is the last one, this is npos,
    // and the loop still ends because a failed search gives npos too, which is not less.
    const std::size_t to = page.find("\n.SH ", from + 1);
    std::set<std::string> kinds;
    for (std::size_t at = page.find("\n.TP\n.B ", from); at < to;
         at = page.find("\n.TP\n.B ", at + 1)) {
        // The searched text is 8 characters long, counting its two newlines and the final space,
        // so the tag begins right after it and runs to the end of that line.
        const std::size_t start = at + 8;
        std::string tag = page.substr(start, page.find('\n', start) - start);
        // The page writes a hyphen as a backslash and a dash. Erasing one character at the match
        // drops the backslash, so "same\-name" becomes "same-name".
        for (std::size_t dash; (dash = tag.find("\\-")) != std::string::npos;) tag.erase(dash, 1);
        kinds.insert(tag);
    }
    return kinds;
}

TEST(ManPage, ExplainsEveryKindCheckJsonCanPrint) {
    const std::vector<std::string_view> printable = findingIdentifiers();
    // Comparing whole sets works both ways: a kind the page does not explain fails, and so does an
    // entry for a kind that can no longer be printed.
    EXPECT_EQ(documentedKinds(), std::set<std::string>(printable.begin(), printable.end()));
}

// The environment that gives a child the ja_JP.UTF-8 locale: the system's, or one localedef builds
// into `dir`; nothing when neither is there.
std::optional<std::vector<std::pair<std::string, std::string>>> japanese(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", "ja_JP.UTF-8"}};
    // Creating the locale is the test for its presence; it is freed at once, because only the
    // child is going to use it.
    if (locale_t l = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr)) {
        ::freelocale(l);
        return env;
    }
    fs::create_directories(dir);
    const std::string build =
        "localedef -i ja_JP -f UTF-8 '" + (dir / "ja_JP.UTF-8").string() + "' >/dev/null 2>&1";
    // Any result but 0, be it a missing localedef or missing locale sources, means that there is
    // no such locale, and the caller skips its test.
    if (std::system(build.c_str()) != 0) return std::nullopt;
    // The C library looks for the compiled locale under this directory, so a child needs LOCPATH
    // beside LC_ALL.
    env.emplace_back("LOCPATH", dir);
    return env;
}

// The system's own reason in that locale, as the child should give it.
std::string japaneseReason(const std::vector<std::pair<std::string, std::string>>& env, int e) {
    // The lookup happens in the test process itself, so LOCPATH is set here just for the call that
    // loads the locale and removed afterwards.
    for (const auto& [name, value] : env)
        if (name == "LOCPATH") ::setenv("LOCPATH", value.c_str(), 1);
    locale_t l = ::newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr);
    ::unsetenv("LOCPATH");
    if (!l) return {};
    // The text is copied into a string before the locale it came from is freed.
    std::string text = ::strerror_l(e, l);
    ::freelocale(l);
    return text;
}

// Under a Japanese locale the command line's own lines, its help and the system's reasons are
// Japanese; elsewhere English.
TEST_F(Cli, MessagesFollowTheLocale) {
    const auto env = japanese(tmp / "locales");
    if (!env) GTEST_SKIP() << "no ja_JP.UTF-8 locale, and localedef cannot build one";
    const std::string noEntry = japaneseReason(*env, ENOENT);
    ASSERT_NE(noEntry, "No such file or directory");  // the C library's Japanese texts are there
    ArchiveBuilder().member("..\\EVIL", "TXT", "x").write(tmp / "SEP.VCT");
    // The operands are prepared below so that each row meets its own obstacle: a name without
    // extension, two files of one name in a and b, a symbolic link inside a, and a FIFO.
    const std::vector<std::pair<Args, std::string>> rows = {
        {{"list", "NONE.VCT"}, "NONE.VCT: 読めません: " + noEntry},
        {{"check", "NONE.VCT"}, "NONE.VCT: 読めません: " + noEntry},
        {{"extract", "--bogus", "SEP.VCT"},
         "不明なオプション --bogus (quillmere-cli extract --help を参照)"},
        {{"extract", "-q", "SEP.VCT"},
         "SEP.VCT: ..\\EVIL.TXT: 名前に \\、/ または : が含まれています。拒否しました"},
        {{"create", "NEW.VCT", "NOEXT"},
         "NOEXT: 名前の最後のドットの後はちょうど 3 バイトでなければなりません"},
        {{"create", "NEW.VCT", "NONE.TXT"}, "NONE.TXT: 読めません: " + noEntry},
        // The core's texts, from the catalogue the browser's are converted from.
        {{"create", "NEW.VCT", "a/SAME.TXT", "b/SAME.TXT"},
         "b/SAME.TXT: a/SAME.TXT と同じ名前です。展開するとそのファイルを置き換えます"},
        {{"create", "NEW.VCT", "a"}, "a/LINK: 飛ばしました (シンボリックリンク)"},
        {{"list", "PIPE.VCT"}, "PIPE.VCT: 読めません: 通常のファイルではありません"},
    };
    ASSERT_EQ(::mkfifo((tmp / "PIPE.VCT").c_str(), 0600), 0);
    writeFile(tmp / "NOEXT", "x");
    for (const char* d : {"a", "b"}) {
        fs::create_directory(tmp / d);
        writeFile(tmp / d / "SAME.TXT", d);
    }
    fs::create_symlink("nowhere", tmp / "a" / "LINK");
    for (const auto& [args, line] : rows) {
        // The child's environment is set to LC_ALL=C first and then overlaid with these values, so
        // the Japanese locale wins.
        EXPECT_EQ(runCli(args, dir(), {.env = *env}).err, "quillmere-cli: " + line + "\n");
    }
    // Japanese help fits 80 columns too, a Japanese character taking two.
    for (const char* command : {"--help", "extract", "list", "create", "check", "mount"}) {
        const std::string text = runCli({command, "--help"}, dir(), {.env = *env}).out;
        EXPECT_TRUE(text.starts_with("使い方: quillmere-cli")) << text;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1) {
            // Bytes of the form 10xxxxxx continue a character and are skipped. A lead byte from
            // 0xE3 up, which covers U+3000 and beyond, counts as two columns and others as one:
            // "使い方: " has 11 bytes but takes 3 * 2 + 2 = 8 columns.
            std::size_t columns = 0;
            for (std::size_t i = at; i < end; ++i)
                if ((text[i] & 0xC0) != 0x80)
                    columns += static_cast<unsigned char>(text[i]) >= 0xE3 ? 2 : 1;
            EXPECT_LE(columns, 80u) << text.substr(at, end - at);
        }
    }
    // English where the locale is not Japanese, also when one asks for Japanese in vain.
    for (const auto& english : {std::pair<std::string, std::string>{"LC_ALL", "C.UTF-8"},
                                std::pair<std::string, std::string>{"LANGUAGE", "ja"}}) {
        // LANGUAGE is set while LC_ALL stays at C, and gettext ignores LANGUAGE in the C locale,
        // so the message must remain English.
        EXPECT_EQ(runCli({"list", "NONE.VCT"}, dir(), {.env = {english}}).err,
                  "quillmere-cli: NONE.VCT: cannot read: No such file or directory\n");
    }
}

}  // namespace
}  // namespace vct
