// The four commands; each returns the process's exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct ExtractOptions {
    std::vector<std::string> archives;
    std::optional<std::string> outDir;
    bool quiet = false;
    bool keep = false;
    std::vector<std::string> only;     // wildcard patterns; members none matches are left out
    std::vector<std::string> exclude;  // wildcard patterns; members one matches are left out
    int jobs = 1;                      // members written at once
    bool toStdout = false;             // the members' bytes to stdout instead of files
    bool verbose = false;              // each member's name as it is written
    bool keepGoing = false;            // a failing member is named, and the run goes on
};
int extract(const ExtractOptions& options);

struct ListOptions {
    std::string archive;
    bool longFormat = false;
    bool human = false;  // sizes as "1.5 KiB"
    bool json = false;
    std::vector<std::string> only, exclude;
};
int list(const ListOptions& options);

struct CreateOptions {
    std::string archive;
    std::vector<std::string> files;
    int kind = 0;
    std::optional<std::string> like;
};
int create(const CreateOptions& options);

struct CheckOptions {
    std::vector<std::string> archives;
    bool json = false;
    std::vector<std::string> only, exclude;
};
int check(const CheckOptions& options);

// Exit status as diff(1)'s: 0 the same, 1 different, 2 trouble.
struct DiffOptions {
    std::string older, newer;
    bool quiet = false;
    bool json = false;
};
int diff(const DiffOptions& options);

struct PatchCreateOptions {
    std::string older, newer;
    std::optional<std::string> output;
    bool forwardOnly = false;
};
int patchCreate(const PatchCreateOptions& options);

struct PatchApplyOptions {
    std::string patch, archive;
    std::optional<std::string> output;
    bool reverse = false;
    bool inPlace = false;
    bool noBackup = false;
};
int patchApply(const PatchApplyOptions& options);

struct PatchInfoOptions {
    std::string patch;
};
int patchInfo(const PatchInfoOptions& options);

}  // namespace cli
