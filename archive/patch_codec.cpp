// For ZSTD_d_stableOutBuffer: decoding straight into a buffer the frame's size.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "patch_codec.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "vct/patch.h"

namespace vct::codec {

namespace {

// Input is read and handed to zstd in pieces of at most 1 MiB, so the memory for reading stays the
// same however long the ranges are.
constexpr std::size_t Chunk = 1 << 20;
// Long-distance matching pays from where members are too long for the default window.
constexpr std::uint64_t LongFrom = 16 << 20;
constexpr std::uint64_t WorkersFrom = 8 << 20;

// The result is the exponent of the smallest power of two that holds `span`. A span of exactly 1
// MiB gives bit_width(2^20 - 1) = 20, and one byte more gives 21. Spans of 0 and 1 are taken apart
// first, because 0 - 1 would wrap round to a huge value.
int windowLogFor(std::uint64_t span) {
    const int log = span <= 1 ? 10 : static_cast<int>(std::bit_width(span - 1));
    return std::clamp(log, 10, MaxWindowLog);
}

struct CContext {
    ZSTD_CCtx* p = ZSTD_createCCtx();
    ~CContext() { ZSTD_freeCCtx(p); }
};

// The window has to cover the prefix as well as the new bytes, or matches could not reach back to
// the start of the prefix; hence `span` is the sum of both. The `ok &&` chains skip later settings
// once one has failed.
bool setUp(ZSTD_CCtx* c, std::uint64_t total, std::span<const std::uint8_t> prefix, int level) {
    const std::uint64_t span = total + prefix.size();
    // The pledged size is written into the frame header, and checkFrame refuses a frame without
    // it. zstd also fails if the bytes supplied do not add up to it.
    bool ok = !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level)) &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLogFor(span))) &&
              !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c, total));
    if (span >= LongFrom)
        ok = ok && !ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1));
    // Workers only where there is no prefix: it is the one window they would all need.
    if (prefix.empty() && total >= WorkersFrom)
        static_cast<void>(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, 4));  // none without threads
    // zstd keeps a reference to the prefix rather than a copy, and for one frame only: the
    // caller's bytes must stay in place and unchanged until the frame is ended.
    if (!prefix.empty())
        ok = ok && !ZSTD_isError(ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size()));
    return ok;
}

}  // namespace

int compress(Io& io, int fd, const std::vector<Range>& ranges, std::span<const std::uint8_t> prefix,
             int level, const AppendBytes& append, std::uint64_t& written) {
    written = 0;
    std::uint64_t total = 0;
    for (const Range& r : ranges) total += r.length;
    CContext c;
    if (!c.p) throw std::bad_alloc();
    if (!setUp(c.p, total, prefix, level)) return -1;
    const std::size_t outSize = ZSTD_CStreamOutSize();
    const auto inBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(Chunk);
    const auto outBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(outSize);
    // Runs zstd until `mode` is satisfied, passing on whatever it puts out. An error from `append`
    // is returned as it came, and `written` counts only the bytes that `append` accepted.
    const auto drain = [&](ZSTD_inBuffer& in, ZSTD_EndDirective mode) -> int {
        for (;;) {
            ZSTD_outBuffer out{outBuffer.get(), outSize, 0};
            const std::size_t left = ZSTD_compressStream2(c.p, &out, &in, mode);
            if (ZSTD_isError(left)) return -1;
            if (out.pos > 0) {
                if (const int e = append(outBuffer.get(), out.pos)) return e;
                written += out.pos;
            }
            // While continuing, it is enough that the input is used up, since zstd may hold output
            // back. At the end, the loop must go on until zstd reports nothing left to flush, or
            // the frame would lack its tail.
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return 0;
        }
    };
    for (const Range& r : ranges)
        for (std::uint64_t done = 0; done < r.length;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, r.length - done));
            std::size_t got = 0;
            if (const int e = readFully(io, fd, inBuffer.get(), want,
                                        static_cast<off_t>(r.offset + done), got))
                return e;
            // The file is shorter than its range says, so the pledged total can no longer be met.
            if (got < want) return -1;
            ZSTD_inBuffer in{inBuffer.get(), got, 0};
            if (const int e = drain(in, ZSTD_e_continue)) return e;
            done += got;
        }
    // Ending with no input flushes what zstd still holds and closes the frame. It also makes a
    // valid empty frame when the ranges hold no bytes.
    ZSTD_inBuffer none{nullptr, 0, 0};
    return drain(none, ZSTD_e_end);
}

std::string checkFrame(std::span<const std::uint8_t> frame, std::uint64_t expected) {
    const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (stated == ZSTD_CONTENTSIZE_ERROR || stated == ZSTD_CONTENTSIZE_UNKNOWN)
        return "compressed bytes that are not a zstd frame of known size";
    if (stated != expected) return "compressed bytes of another size than stated";
    // The window a frame asks for is checked by the decoder, before it is allocated.
    return {};
}

// Neither `frame` nor `prefix` is copied, so both must outlive the decoder. `expected` is the
// budget that read and skip draw on.
Decoder::Decoder(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> prefix,
                 std::uint64_t expected)
    : context_(ZSTD_createDCtx()), in_{frame.data(), frame.size(), 0}, left_(expected) {
    if (!context_) throw std::bad_alloc();
    // The hard limit: a frame that asks for more is refused before its window is allocated.
    static_cast<void>(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, MaxWindowLog));
    if (!prefix.empty())
        static_cast<void>(ZSTD_DCtx_refPrefix(context_, prefix.data(), prefix.size()));
}

Decoder::~Decoder() {
    ZSTD_freeDCtx(context_);
}

std::string Decoder::read(std::uint8_t* out, std::size_t count) {
    if (count > left_) return "compressed bytes shorter than stated";
    ZSTD_outBuffer o{out, count, 0};
    while (o.pos < o.size) {
        // A round that neither takes input nor gives output means that the frame has run out;
        // without this test the loop would spin for ever.
        const std::size_t before = o.pos, used = in_.pos;
        const std::size_t r = ZSTD_decompressStream(context_, &o, &in_);
        if (ZSTD_isError(r))
            return std::string("compressed bytes that do not decode: ") + ZSTD_getErrorName(r);
        if (o.pos == before && in_.pos == used) return "compressed bytes shorter than stated";
    }
    left_ -= count;
    return {};
}

// A zstd stream cannot seek, so the bytes passed over are decoded into a scratch buffer of 16 KiB
// and dropped. They count against `left_` through read.
std::string Decoder::skip(std::uint64_t count) {
    std::uint8_t buffer[1 << 14];
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof buffer));
        if (std::string e = read(buffer, n); !e.empty()) return e;
        count -= n;
    }
    return {};
}

std::string decodeInto(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out,
                       const std::function<void(std::size_t)>& progress) {
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> c(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!c) throw std::bad_alloc();
    static_cast<void>(ZSTD_DCtx_setParameter(c.get(), ZSTD_d_windowLogMax, MaxWindowLog));
    // This promises zstd that the output buffer stays where it is and keeps its contents between
    // calls, so `o` must go on describing the same memory until the frame is done.
    static_cast<void>(ZSTD_DCtx_setParameter(c.get(), ZSTD_d_stableOutBuffer, 1));
    constexpr std::size_t Slice = 1 << 20;
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer in{frame.data(), 0, 0};
    for (;;) {
        // Input is released a slice at a time so that `progress` is called along the way: a frame
        // of 2.5 MiB can be read up to 1 MiB, then 2 MiB, then its end.
        in.size = std::min(frame.size(), in.pos + Slice);
        const std::size_t before = o.pos, used = in.pos;
        const std::size_t r = ZSTD_decompressStream(c.get(), &o, &in);
        if (ZSTD_isError(r))
            return std::string("compressed bytes that do not decode: ") + ZSTD_getErrorName(r);
        if (o.pos > before) progress(o.pos);
        // Zero means that the frame is fully decoded and flushed.
        if (r == 0) break;
        // No progress is final only once the whole frame has been offered; before that, the next
        // round brings more input.
        if (o.pos == before && in.pos == used && in.size == frame.size())
            return "compressed bytes shorter than stated";
    }
    if (o.pos != out.size()) return "compressed bytes shorter than stated";
    return {};
}

}  // namespace vct::codec
