// An archive named "-": standard input. Members lie anywhere in an archive, so a pipe is first
// spooled to a private file without a name, which goes away with the process.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// The largest archive taken from a pipe: no offset of a member reaches further.
constexpr std::uint64_t SpoolLimit = std::uint64_t{1} << 31;

// What an archive argument names: itself, or the spool of standard input.
class ArchiveArgument {
public:
    explicit ArchiveArgument(std::string typed) : typed_(std::move(typed)) {}
    ~ArchiveArgument();
    ArchiveArgument(const ArchiveArgument&) = delete;
    ArchiveArgument& operator=(const ArchiveArgument&) = delete;

    bool fromStdin() const { return typed_ == "-"; }
    // Spools standard input for "-"; false after saying why it failed.
    bool ready();
    // The path the core opens.
    const std::string& path() const { return fromStdin() ? spool_ : typed_; }
    // The archive as lines name it: "standard input" for "-".
    std::string shown() const;
    // As typed, for JSON.
    const std::string& typed() const { return typed_; }

private:
    std::string typed_, spool_;
    int fd_ = -1;
};

}  // namespace cli
