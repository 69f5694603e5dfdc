// Sound files as members hold them, built byte by byte: for the browser's tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>

namespace vct::testing {

// A PCM WAV of `frames` frames; `extra` is put as a chunk of its own between "fmt " and "data".
std::string wavBytes(int rate, int channels, int bits, int frames, const std::string& extra = {});
// Two pages: the Vorbis identification header, and a last page at `granule` samples.
std::string oggVorbisBytes(int rate, int channels, std::uint64_t granule);
// Two pages: the Opus identification header with `preSkip`, and a last page at `granule`.
std::string oggOpusBytes(int inputRate, int channels, std::uint16_t preSkip, std::uint64_t granule);

}  // namespace vct::testing
