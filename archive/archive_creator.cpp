#include "vct/archive_creator.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "vct/archive_file.h"
#include "vct/cp932.h"
#include "vct/enum_table.h"
#include "vct/names.h"

namespace vct {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BufferSize = 1 << 20;

struct Planned {
    std::string path;
    NameField name{};
    std::int64_t size = 0;
};

std::string_view baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void putLe32(std::string& out, std::int64_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

// Names and sizes of every file, so that nothing is written when one of them cannot be packed.
CreateResult plan(const std::vector<std::string>& files, std::size_t headerLength, Io& io,
                  std::vector<Planned>& planned) {
    auto end = static_cast<std::int64_t>(headerLength + (files.size() + 1) * DirEntrySize);
    for (const std::string& file : files) {
        Planned p{file};
        if (const NameProblem name = makeNameField(baseName(file), p.name);
            name != NameProblem::None)
            return {CreateProblem::RefusedName, 0, file, name};
        struct stat st {};
        if (io.stat(file.c_str(), &st) != 0) return {CreateProblem::ReadFailed, errno, file};
        if (!S_ISREG(st.st_mode)) return {CreateProblem::NotRegularFile, 0, file};
        p.size = st.st_size;
        end += p.size;
        // Every byte must lie below the largest offset a record can hold.
        if (end > INT32_MAX) return {CreateProblem::TooLarge, 0, file};
        planned.push_back(std::move(p));
    }
    return {};
}

std::string directoryBytes(const ArchiveHeader& header, const std::vector<Planned>& planned) {
    const std::size_t headerLength = HeaderSizes[header.kind];
    std::string out(reinterpret_cast<const char*>(Signatures[header.kind].data()), SignatureLength);
    std::string rest = header.rest;
    rest.resize(headerLength - SignatureLength, '\0');
    out += rest;
    auto offset = static_cast<std::int64_t>(headerLength + (planned.size() + 1) * DirEntrySize);
    for (const Planned& p : planned) {
        out.append(reinterpret_cast<const char*>(p.name.data()), p.name.size());
        putLe32(out, offset);
        putLe32(out, p.size);
        offset += p.size;
    }
    out.append(DirEntrySize, '\0');  // byte 19 is not a space: the terminating record
    return out;
}

class Output {
public:
    Output(Io& io, const std::string& target) : io_(io), target_(target) {}
    // An archive not committed is abandoned: what closing and removing it say changes nothing.
    ~Output() {
        if (fd_ >= 0) static_cast<void>(io_.close(fd_));
        if (!temporary_.empty()) static_cast<void>(io_.unlink(temporary_.c_str()));
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    [[nodiscard]] int create() {
        const int e = createTemporaryBeside(io_, target_, temporary_, fd_);
        if (e) temporary_.clear();
        return e;
    }
    [[nodiscard]] int write(const void* p, std::size_t n) {
        return writeAll(io_, fd_, static_cast<const std::uint8_t*>(p), n);
    }
    // Closes and renames into place. 0, or errno; on failure the temporary is removed.
    [[nodiscard]] int commit() {
        const int fd = std::exchange(fd_, -1);
        if (io_.close(fd) != 0) return errno;
        if (io_.rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
        temporary_.clear();
        return 0;
    }

private:
    Io& io_;
    const std::string& target_;
    std::string temporary_;
    int fd_ = -1;
};

CreateResult copyFile(Io& io, const Planned& p, Output& out, std::uint8_t* buffer,
                      const std::string& target, bool (*stopRequested)()) {
    const int in = io.open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {CreateProblem::ReadFailed, errno, p.path};
    CreateResult result;
    for (std::int64_t done = 0; done < p.size && result.problem == CreateProblem::None;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(p.size - done, BufferSize));
        std::size_t got = 0;
        const int readError = readFully(io, in, buffer, want, done, got);
        if (stopRequested && stopRequested())
            result = {CreateProblem::Stopped, 0, target};
        else if (readError)
            result = {CreateProblem::ReadFailed, readError, p.path};
        else if (got == 0)
            result = {CreateProblem::FileShrank, 0, p.path};
        else if (const int e = out.write(buffer, got))
            result = {CreateProblem::WriteFailed, e, target};
        done += static_cast<std::int64_t>(got);
    }
    static_cast<void>(io.close(in));  // only read from: its close has nothing to report
    return result;
}

}  // namespace

NameProblem makeNameField(std::string_view utf8BaseName, NameField& field) {
    if (utf8BaseName.find('\0') != std::string_view::npos) return NameProblem::HasNul;
    const auto bytes = cp932::fromUtf8(utf8BaseName);
    if (!bytes) return NameProblem::NotInCp932;
    if (checkName(*bytes).problem == NameProblem::HasSeparator) return NameProblem::HasSeparator;
    const auto dot = bytes->rfind('.');
    if (dot == std::string::npos || bytes->size() - dot - 1 != ExtensionLength)
        return NameProblem::ExtensionNotThree;
    if (dot == 0) return NameProblem::StemEmpty;
    if (dot > BaseNameLength - 1) return NameProblem::StemTooLong;
    if ((*bytes)[dot - 1] == ' ') return NameProblem::StemTrailingSpace;
    field.fill(Pad);
    std::copy_n(bytes->begin(), dot, field.begin());
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(dot) + 1, ExtensionLength,
                field.begin() + BaseNameLength);
    field[NameFieldLength - 1] = 0;
    return NameProblem::None;
}

CreateResult headerLike(const std::string& archive, ArchiveHeader& header, Io& io) {
    ArchiveFile file(io);
    bool recognised = false;
    int e = file.open(archive);
    if (!e) e = file.recognise(recognised);
    if (e) return {CreateProblem::ReadFailed, e, archive};
    if (!recognised) return {CreateProblem::LikeNotVct, 0, archive};
    header.kind = file.kind();
    header.rest.assign(HeaderSizes[header.kind] - SignatureLength, '\0');
    std::size_t got = 0;
    if (const int readError =
            readFully(io, file.fd(), header.rest.data(), header.rest.size(), SignatureLength, got))
        return {CreateProblem::ReadFailed, readError, archive};
    return {};
}

CreateResult gatherFiles(const std::vector<std::string>& arguments,
                         std::vector<std::string>& files) {
    for (const std::string& argument : arguments) {
        std::error_code ec;
        if (!fs::is_directory(argument, ec)) {
            if (ec && ec != std::errc::no_such_file_or_directory)
                return {CreateProblem::ReadFailed, ec.value(), argument};
            files.push_back(argument);  // checked with the others when the archive is planned
            continue;
        }
        std::vector<std::string> names;
        for (fs::directory_iterator it(argument, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
        }
        if (ec) return {CreateProblem::ReadFailed, ec.value(), argument};
        std::sort(names.begin(), names.end());
        const std::string dir = argument.ends_with('/') ? argument : argument + "/";
        for (const std::string& name : names) files.push_back(dir + name);
    }
    return {};
}

CreateResult createArchive(const std::string& target, const std::vector<std::string>& files,
                           const ArchiveHeader& header, Io& io, bool (*stopRequested)()) {
    if (files.size() > MaxMembers) return {CreateProblem::TooManyMembers, 0, target};
    std::vector<Planned> planned;
    if (CreateResult r = plan(files, HeaderSizes.at(header.kind), io, planned);
        r.problem != CreateProblem::None)
        return r;
    Output out(io, target);
    if (const int e = out.create()) return {CreateProblem::WriteFailed, e, target};
    const std::string directory = directoryBytes(header, planned);
    if (const int e = out.write(directory.data(), directory.size()))
        return {CreateProblem::WriteFailed, e, target};
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
    for (const Planned& p : planned) {
        if (CreateResult r = copyFile(io, p, out, buffer.get(), target, stopRequested);
            r.problem != CreateProblem::None)
            return r;
    }
    if (const int e = out.commit()) return {CreateProblem::WriteFailed, e, target};
    return {};
}

std::string describe(const CreateResult& r) {
    struct Row {
        CreateProblem key;
        std::string_view reason;
    };
    static constexpr std::array<Row, 10> reasons{{
        {CreateProblem::None, "done"},
        {CreateProblem::ReadFailed, "cannot read: "},
        {CreateProblem::WriteFailed, "cannot write: "},
        {CreateProblem::NotRegularFile, "not a regular file or directory"},
        {CreateProblem::RefusedName, ""},
        {CreateProblem::TooManyMembers, "more than 8191 members"},
        {CreateProblem::TooLarge, "data would reach past byte 2147483647, beyond a 32-bit offset"},
        {CreateProblem::LikeNotVct, "not a VCT archive"},
        {CreateProblem::FileShrank, "file got shorter while it was read"},
        {CreateProblem::Stopped, "stopped, nothing written"},
    }};
    static_assert(coversInOrder<CreateProblem::Stopped>(reasons));
    std::string text = r.path + ": " + std::string(rowOf(reasons, r.problem).reason);
    if (r.problem == CreateProblem::RefusedName) text += describe(r.name);
    if (r.problem == CreateProblem::ReadFailed || r.problem == CreateProblem::WriteFailed)
        text += std::system_category().message(r.error);
    return text;
}

}  // namespace vct
