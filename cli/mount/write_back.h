// The end of a writable mount: the archive rewritten from the tree as it stands, beside the old
// one and renamed over it once complete, unless the archive changed on disk meanwhile.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli/mount/scratch.h"
#include "cli/mount/tree.h"
#include "vct/archive_creator.h"

namespace cli::mounting {

class WriteBack {
public:
    WriteBack(std::string path, const vct::ArchiveFile& archive, const vct::Directory& directory,
              const struct stat& mounted);

    // Takes the header and makes the session's directory `session`, or opens it to take up the
    // edits a mount left there; false after saying why not. What the archive does not take is
    // kept under `leftOut`.
    [[nodiscard]] bool ready(const std::string& session, const std::string& leftOut, bool resume);
    Scratch& scratch() { return scratch_; }

    // The exit status. On failure the archive stays as it was, and so does the scratch
    // directory, which one line names.
    [[nodiscard]] int write(const Tree& tree);
    // What write() said.
    const std::vector<std::string>& said() const { return said_; }

private:
    bool unchangedOnDisk() const;
    // Says a line of the end and keeps it for the record of how the session ended.
    void tell(const std::string& line);
    void sayKept(const std::string& why);
    std::string cutShort(const Packing& packing) const;
    // Moves the files left out where the user finds them, before the session is removed: their
    // directory, nothing when there are none, or false after saying why they stay.
    bool keepLeftOut(const Tree& tree, const Packing& packing, std::string& keptIn);
    // One line, `text` with the archive and the list, naming every file the archive gained, lost
    // or did not take, and where those left out are kept; nothing when there is none.
    void saySession(const std::string& text, const Packing& packing, const std::string& keptIn);
    // The end of a session whose archive holds what it takes.
    int finish(const std::string& text, const Tree& tree, const Packing& packing);

    std::string path_, leftOut_;
    const vct::ArchiveFile& archive_;
    const vct::Directory& directory_;
    struct stat mounted_;
    vct::ArchiveHeader header_;
    Scratch scratch_;
    std::vector<std::string> said_;
};

}  // namespace cli::mounting
