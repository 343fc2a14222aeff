#pragma once
// The size limits of a RIFF/WAVE file of 32-bit float samples, checked before a program writes
// one: the RIFF size (the file after its first 8 bytes) and the data size are 32-bit fields,
// the byte rate is 32 bits and the block align 16 bits. A file past them cannot be written as
// WAV: the fields would wrap and describe a truncated file.
#include <cstdint>
#include <string>

// The header written by FloatWavHeader: RIFF, a 16-byte fmt chunk and the data chunk's head.
constexpr unsigned kFloatWavHeaderBytes = 44;

// Whether `frames` frames of `channels` channels of 32-bit float at `sampleRate` fit a WAV file
// whose sample data starts `headerBytes` bytes into the file. False with a message naming the
// field that cannot hold it (the data size above 4 GiB, the sample rate, the channels).
bool CheckFloatWavLayout(int channels, long long sampleRate, uint64_t frames, unsigned headerBytes,
                         std::string& error);

// The 44 header bytes of such a file, after the same check.
bool FloatWavHeader(int channels, long long sampleRate, uint64_t frames, unsigned char header[kFloatWavHeaderBytes],
                    std::string& error);
