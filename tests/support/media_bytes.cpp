/*
 * Builds small sound files out of their fields, with numbers written low byte first whatever the
 * host's order. A WAV is one RIFF chunk whose body holds the other chunks, so each length is taken
 * from a finished body. An Ogg file is two pages of one packet each: the identification header,
 * then filler whose page carries the granule position.
 */
#include "support/media_bytes.h"

namespace vct::testing {

namespace {

void putLe(std::string& out, std::uint64_t v, int bytes) {
    // Higher bytes are dropped: 0x1234 in 2 bytes gives 34 12.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string chunk(const char* tag, const std::string& body) {
    std::string out = tag;
    putLe(out, body.size(), 4);
    out += body;
    // The padding is not in the length: a 3-byte body is written with length 3 and the chunk takes
    // 12 bytes.
    if (body.size() & 1) out += '\0';  // chunks are word-aligned
    return out;
}

std::string oggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t sequence,
                    const std::string& packet) {
    std::string page = "OggS";
    page += '\0';
    page += static_cast<char>(flags);
    putLe(page, granule, 8);
    putLe(page, 0x51554C4C, 4);  // the stream's serial number
    putLe(page, sequence, 4);
    putLe(page, 0, 4);  // no reader here checks the CRC
    // One segment, whose length is the packet's. A packet must stay below 255 bytes, since 255
    // means that it goes on in another segment; the longest here has 30.
    page += '\1';
    page += static_cast<char>(packet.size());
    return page + packet;
}

}  // namespace

std::string wavBytes(int rate, int channels, int bits, int frames, const std::string& extra) {
    // Bytes per frame: 2 channels of 16 bits make 4.
    const int block = channels * bits / 8;
    std::string data(static_cast<std::size_t>(frames * block), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string format;
    putLe(format, 1, 2);  // PCM
    putLe(format, static_cast<std::uint64_t>(channels), 2);
    putLe(format, static_cast<std::uint64_t>(rate), 4);
    putLe(format, static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(block), 4);
    putLe(format, static_cast<std::uint64_t>(block), 2);
    putLe(format, static_cast<std::uint64_t>(bits), 2);
    std::string body = "WAVE" + chunk("fmt ", format);
    if (!extra.empty()) body += chunk("LIST", extra);
    return chunk("RIFF", body + chunk("data", data));
}

std::string oggVorbisBytes(int rate, int channels, std::uint64_t granule) {
    std::string ident = "\x01vorbis";
    putLe(ident, 0, 4);
    ident += static_cast<char>(channels);
    putLe(ident, static_cast<std::uint64_t>(rate), 4);
    ident.append(12, '\0');  // bit rates
    ident += '\xB8';         // block sizes
    ident += '\x01';         // framing
    // Flag 0x02 marks the stream's first page and 0x04 its last.
    return oggPage(0x02, 0, 0, ident) + oggPage(0x04, granule, 1, std::string(10, 'v'));
}

std::string oggOpusBytes(int inputRate, int channels, std::uint16_t preSkip,
                         std::uint64_t granule) {
    std::string head = "OpusHead";
    head += '\1';  // version
    head += static_cast<char>(channels);
    // The granule position counts these samples too: a last granule of 48312 with a pre-skip of
    // 312 leaves 48000 to play.
    putLe(head, preSkip, 2);
    putLe(head, static_cast<std::uint64_t>(inputRate), 4);
    putLe(head, 0, 2);  // output gain
    head += '\0';       // channel mapping family
    return oggPage(0x02, 0, 0, head) + oggPage(0x04, granule, 1, std::string(10, 'o'));
}

}  // namespace vct::testing
