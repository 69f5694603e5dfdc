/*
 * Builds a three-member archive whose middle member spans several buffers, and checks what a run
 * leaves: the files before the failing member, and the recorded calls. A run may happen in a
 * forked child, whose calls come back over a pipe.
 */
#include "outcome.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/fake_window.h"

namespace vct::testing {

namespace fs = std::filesystem;

SpanningMembers spanningMembers() {
    SpanningMembers t;
    t.names = {"A.TXT", "B.TXT", "C.TXT"};
    std::string big(3 * MiB + 12345, '\0');
    // The i / 4096 term shifts the pattern by one per 4096-byte block, so neighbouring blocks
    // differ and a swapped or repeated one shows.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    t.data = {"first member", big, "third"};
    for (std::size_t i = 0; i < 3; ++i) t.archive.member(t.names[i].substr(0, 1), "TXT", t.data[i]);
    return t;
}

std::size_t SpanningMembers::offsetOf(std::size_t member) const {
    // The data follows the header and memberCount() + 1 records of 32 bytes: with three members,
    // offsetOf(1) is headerLength() + 128 + 12.
    std::size_t at = archive.headerLength() + (archive.memberCount() + 1) * 32;
    for (std::size_t i = 0; i < member; ++i) at += data[i].size();
    return at;
}

Files SpanningMembers::filesBefore(std::size_t failing, bool existingB) const {
    Files files;
    if (existingB) files["B.TXT"] = OldB;
    // With failing 1 the old B.TXT stays; with 2 the new contents replace it.
    for (std::size_t i = 0; i < failing; ++i) files[names[i]] = data[i];
    return files;
}

void expectEndedAt(const std::vector<std::string>& calls, const std::vector<std::string>& names,
                   std::size_t listed, const std::string& box) {
    std::vector<std::string> lines;
    for (const std::string& c : calls)
        if (c.rfind("line:", 0) == 0) lines.push_back(c.substr(5));
    EXPECT_EQ(lines, std::vector<std::string>(names.begin(), names.begin() + listed));
    // Stops here on a shorter list, where size() - 2 would wrap around.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], box);
    EXPECT_EQ(calls.back(), IdleCaptionCall);
}

std::vector<std::string> inChild(const std::function<std::vector<std::string>()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string sent;
        // A NUL ends each call, so empty strings survive the trip.
        for (const std::string& c : body()) sent += c + '\0';
        const bool ok = ::write(pipeFds[1], sent.data(), sent.size()) == ssize_t(sent.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buffer[4096];
    // Read to end of file before waiting: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    std::vector<std::string> calls;
    for (std::size_t at = 0, end; (end = got.find('\0', at)) != std::string::npos; at = end + 1)
        calls.push_back(got.substr(at, end - at));
    return calls;
}

}  // namespace vct::testing
