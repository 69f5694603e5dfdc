// What a writable mount of one archive keeps on disk, found again from the archive's path alone:
// under $XDG_STATE_HOME/quillmere/mounts (or ~/.local/state/quillmere/mounts) a lock the mount
// holds until its write-back has ended, what the last session's end said, and the directory
// holding the session's edits until they are in the archive. Files a write-back leaves out are
// kept under quillmere/left-out, beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli::mounting {

// How a session ended: its exit status and the lines it said then.
struct SessionEnd {
    int status = 0;
    std::vector<std::string> lines;
};

class Session {
public:
    // `archive` as the mount names it: an absolute path without links.
    explicit Session(const std::string& archive);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Takes the archive's lock, waiting for it or not. 0, or the errno value: EWOULDBLOCK while
    // another mount of the archive holds it.
    [[nodiscard]] int lock(bool wait);
    // Whether a writable mount of the archive ever kept its state here.
    bool known() const;
    // Where the session's edits wait; it exists only while there are some.
    const std::string& directory() const { return directory_; }

    // Where a write-back keeps the files it left out: a directory of the archive's own, holding
    // one directory for each session that left any.
    const std::string& leftOut() const { return leftOut_; }

    std::optional<SessionEnd> lastEnd() const;
    void forgetEnd() const;
    // 0, or the errno value.
    [[nodiscard]] int recordEnd(const SessionEnd& end) const;

private:
    std::string root_, directory_, lockPath_, endPath_, leftOut_;
    int lockFd_ = -1;
};

}  // namespace cli::mounting
