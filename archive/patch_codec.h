// zstd frames of a patch: a member's bytes on their own, or against the old member's bytes as
// a prefix, always within MaxWindow.
#pragma once

#include <zstd.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vct/archive_creator.h"
#include "vct/io.h"

namespace vct::codec {

struct Range {
    std::uint64_t offset = 0, length = 0;
};

// Compresses the bytes of `ranges` of `fd` in order, against `prefix` unless it is empty, handing
// the frame to `append`; `written` is its length. 0, the errno value, or -1 when the file ended
// early or zstd failed.
[[nodiscard]] int compress(Io& io, int fd, const std::vector<Range>& ranges,
                           std::span<const std::uint8_t> prefix, int level,
                           const AppendBytes& append, std::uint64_t& written);

// The frame's stated content size and window, checked against the limits: "" or why not.
[[nodiscard]] std::string checkFrame(std::span<const std::uint8_t> frame, std::uint64_t expected);

// Gives a frame's bytes in order, exactly `expected` of them, never asking for more memory than
// MaxWindow for its window.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> prefix,
            std::uint64_t expected);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    // The next `count` bytes into `out`: "" or why not.
    [[nodiscard]] std::string read(std::uint8_t* out, std::size_t count);
    [[nodiscard]] std::string skip(std::uint64_t count);

private:
    ZSTD_DCtx* context_;
    ZSTD_inBuffer in_;
    std::uint64_t left_;
};

// Decodes all of `frame`, exactly out.size() bytes, straight into `out` (the frame's window is
// `out` itself, so that nothing is copied twice), telling `progress` after each slice of the
// frame how many bytes are done: "" or why it does not decode.
[[nodiscard]] std::string decodeInto(std::span<const std::uint8_t> frame,
                                     std::span<std::uint8_t> out,
                                     const std::function<void(std::size_t)>& progress);

}  // namespace vct::codec
