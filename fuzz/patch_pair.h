// The archives the patch targets start from: the one patches apply to, and edits of it that
// the seed patches make.
#pragma once

#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace vct::fuzz {

inline testing::ArchiveBuilder patchBase() {
    testing::ArchiveBuilder b(1);
    b.headerBytes("HDR");
    b.member("SCRIPT01", "TXT", std::string(300, 'a') + "\x82\xa0 old text");
    b.member("SCRIPT02", "TXT", "second script");
    b.member("BG01", "BMP", std::string(2000, '\x11'));
    b.member("SE1", "WAV", "sound");
    return b;
}

// Edited copies of patchBase: a member changed, added, renamed, bytes after the members.
inline std::vector<std::string> patchEdits() {
    testing::ArchiveBuilder changed(1), renamed(1);
    changed.headerBytes("HDR");
    changed.member("SCRIPT01", "TXT", std::string(300, 'a') + " translated text");
    changed.member("SCRIPT02", "TXT", "second script");
    changed.member("BG01", "BMP", std::string(2000, '\x11'));
    changed.member("SE1", "WAV", "sound");
    renamed.headerBytes("HDX");
    renamed.member("SE1", "WAV", "sound");
    renamed.member("SCRIPT2B", "TXT", "second script");
    renamed.member("BG01", "BMP", std::string(2000, '\x12'));
    return {changed.bytes(), patchBase().member("NEW", "TXT", "added").bytes(), renamed.bytes(),
            patchBase().bytes() + "trailing"};
}

}  // namespace vct::fuzz
