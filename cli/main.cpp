// quillmere-cli: the command-line twin of the window, over the same extraction.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "vct/extractor.h"

namespace {

constexpr const char* OnlyHelp =
    "Only the members whose name matches PATTERN: shell wildcards, any letter case; repeatable";

// One value per --only, so that `--only '*.BMP' BG.VCT` leaves the archive alone.
void addOnly(CLI::App* command, std::vector<std::string>& patterns) {
    command->add_option("--only", patterns, OnlyHelp)
        ->type_name("PATTERN")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void addExtract(CLI::App& app, cli::ExtractOptions& o) {
    auto* c = app.add_subcommand("extract", "Write every member of each archive as a file");
    c->add_option("ARCHIVE", o.archives, "VCT archive(s) to unpack")->required();
    c->add_option("-o,--output", o.outDir,
                  "Output directory (one archive only; default: beside the archive, named "
                  "after it)");
    c->add_flag("-q,--quiet", o.quiet, "No progress bar, no notice of a created directory");
    c->add_flag("-k,--keep", o.keep, "Leave existing files untouched and skip their members");
    o.jobs = vct::defaultJobs();
    c->add_option("-j,--jobs", o.jobs,
                  "Members written at once (default " + std::to_string(o.jobs) +
                      ", the processors up to 4; 1 writes one after the other)")
        ->check(CLI::Range(1, 256));
    addOnly(c, o.only);
}

void addList(CLI::App& app, cli::ListOptions& o) {
    auto* c = app.add_subcommand("list", "Print the member names of an archive");
    c->add_option("ARCHIVE", o.archive, "VCT archive")->required();
    auto* longFormat = c->add_flag("-l,--long", o.longFormat, "Also print offset and size");
    c->add_flag("--json", o.json, "Print a JSON array of name, offset, size, raw name bytes")
        ->excludes(longFormat);
    addOnly(c, o.only);
}

void addCreate(CLI::App& app, cli::CreateOptions& o) {
    auto* c = app.add_subcommand("create", "Pack files (or a directory's files) into an archive");
    c->add_option("ARCHIVE", o.archive, "Archive to write")->required();
    c->add_option("FILE", o.files, "Files, or directories whose regular files are packed")
        ->required();
    auto* kind = c->add_option("--kind", o.kind, "Archive kind, 0 to 4 (default 0)")
                     ->check(CLI::Range(0, 4));
    c->add_option("--like", o.like, "Take the kind and header bytes from this archive")
        ->excludes(kind);
}

void addCheck(CLI::App& app, cli::CheckOptions& o) {
    auto* c = app.add_subcommand("check", "Report what extracting each archive would refuse");
    c->add_option("ARCHIVE", o.archives, "VCT archive(s) to check")->required();
    c->add_flag("--json", o.json, "Print the findings as JSON");
    addOnly(c, o.only);
}

// A usage error is one line, like every other.
std::string usageLine(const CLI::App*, const CLI::Error& e) {
    return "quillmere-cli: " + cli::printable(e.what()) + "; see quillmere-cli --help\n";
}

// CLI11 would only say that a subcommand is required.
bool commandKnown(CLI::App& app, int argc, char** argv) {
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    std::string names;  // "extract, list, create or check"
    for (std::size_t i = 0; i < commands.size(); ++i)
        names += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    if (argc < 2) {
        cli::say("a command is needed: " + names + "; see quillmere-cli --help");
        return false;
    }
    const std::string_view first = argv[1];
    if (first.starts_with("-")) return true;
    for (const CLI::App* command : commands)
        if (command->get_name() == first) return true;
    cli::say("\"" + std::string(first) + "\" is not a command; the commands are " + names);
    return false;
}

int run(int argc, char** argv) {
    CLI::App app{"Unpacks, lists, creates and checks VCT game data archives.", "quillmere-cli"};
    app.failure_message(usageLine);
    app.set_version_flag("--version", "quillmere-cli " QUILLMERE_VERSION);
    app.require_subcommand(1);
    cli::ExtractOptions extract;
    cli::ListOptions list;
    cli::CreateOptions create;
    cli::CheckOptions check;
    addExtract(app, extract);
    addList(app, list);
    addCreate(app, create);
    addCheck(app, check);
    if (!commandKnown(app, argc, argv)) return cli::ExitUsage;
    try {
        app.parse(argc, argv);
        if (extract.outDir && extract.archives.size() > 1)
            throw CLI::ValidationError("--output", "takes a single archive");
    } catch (const CLI::ParseError& e) {
        // Help and version go through print(), so that a failed stdout is seen.
        std::ostringstream out, err;
        const int status = app.exit(e, out, err);
        cli::print(out.str());
        std::fputs(err.str().c_str(), stderr);
        return status == 0 ? cli::ExitOk : cli::ExitUsage;
    }
    // What escapes a command (memory, a code page the C library lacks) is one line, as any
    // other failure.
    try {
        if (app.got_subcommand("extract")) return cli::extract(extract);
        if (app.got_subcommand("list")) return cli::list(list);
        if (app.got_subcommand("create")) return cli::create(create);
        return cli::check(check);
    } catch (const std::exception& e) {
        cli::say(e.what());
        return cli::ExitFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return cli::finishStdout(run(argc, argv));
}
