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
    // edits a mount left there; false after saying why not.
    [[nodiscard]] bool ready(const std::string& session, bool resume);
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
    // One line, `text` with the archive and the list, naming every file the archive gained, lost
    // or did not take; nothing when there is none.
    void saySession(const std::string& text, const Packing& packing);

    std::string path_;
    const vct::ArchiveFile& archive_;
    const vct::Directory& directory_;
    struct stat mounted_;
    vct::ArchiveHeader header_;
    Scratch scratch_;
    std::vector<std::string> said_;
};

}  // namespace cli::mounting
