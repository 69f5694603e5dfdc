// A writable mount's edits until they are in the archive: a directory of the session's own,
// found again by the archive it belongs to, holding the bytes of the changed and new files under
// their names (files/), and a journal of what was made, removed and renamed. A mount killed
// before its write-back leaves both, for the next mount to take up.
#pragma once

#include <string>
#include <vector>

#include "vct/archive_creator.h"

namespace cli::mounting {

// One change, as the journal keeps it.
struct Change {
    enum Kind : char {
        Created = 'C',   // a new file under `name`, in files/
        Writable = 'W',  // the member's file now has its bytes in files/
        Removed = 'R',
        Renamed = 'M',  // `name` is now `to`
        Failed = 'F',   // a write to it failed with errno `to`
        Emptied = 'E',  // written anew from nothing: the failure is forgotten
    };
    Kind kind;
    std::string name, to;
};

class Scratch {
public:
    Scratch() = default;
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A fresh session in `dir`, only we can enter, for the archive as `identity` gives it.
    // 0, or the errno value.
    [[nodiscard]] int make(const std::string& dir, const vct::FileIdentity& identity);
    // The session a mount ended without writing back. 0, or the errno value.
    [[nodiscard]] int open(const std::string& dir);
    // Whether `dir` holds a session with any change in its journal.
    static bool holdsEdits(const std::string& dir);
    // The archive as it was when the session began; false when that cannot be read.
    bool identity(vct::FileIdentity& identity) const;
    std::vector<Change> changes() const;
    // Where the files are.
    const std::string& path() const { return files_; }

    // A file for reading and writing, empty, or an unnamed one for an empty `name` (a file
    // removed from the mount while open). The descriptor, or -1 with errno set.
    [[nodiscard]] int create(const std::string& name);
    // An existing file of the session. The descriptor, or -1 with errno set.
    [[nodiscard]] int reopen(const std::string& name);
    // Keep the names in step with the mount's; 0, or the errno value.
    [[nodiscard]] int rename(const std::string& from, const std::string& to);
    [[nodiscard]] int remove(const std::string& name);
    // Appended to the journal at once, so that a kill loses no change made before it.
    void note(const Change& change);
    // Once the archive holds everything, or when the user drops the edits.
    void removeAll();

private:
    [[nodiscard]] int openAt(const std::string& dir, bool fresh);

    std::string dir_, files_;
    int fd_ = -1;       // files/
    int journal_ = -1;  // appended to
};

}  // namespace cli::mounting
