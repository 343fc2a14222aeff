#pragma once
// The size limits of a RIFF/WAVE file of 32-bit float samples, checked before a program writes
// one: the RIFF size (the file after its first 8 bytes) and the data size are 32-bit fields,
// the byte rate is 32 bits and the block align 16 bits. A file past them cannot be written as
// WAV: the fields would wrap and describe a truncated file.
// And the one reading of a WAV file's chunk layout that every render program uses before it
// reads any sample.
#include <cstdint>
#include <cstdio>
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

// Where the samples of a RIFF/WAVE file are and what they are, read from its chunk headers and
// its fmt chunk alone (the samples themselves are not read).
struct WavFileLayout
{
  uint16_t format = 0; // 1 PCM, 3 float: the format tag, or an extensible fmt chunk's sub-format
  int channels = 0;
  uint32_t sampleRate = 0;
  int bitsPerSample = 0;
  uint64_t dataOffset = 0; // where the first sample byte is in the file
  uint64_t dataBytes = 0;  // the size the data chunk declares; the file holds all of it
};

enum class WavLayoutRead
{
  Ok,
  NotWave, // the file does not start with a RIFF/WAVE header (or cannot be read at all)
  Damaged  // a RIFF/WAVE file that no reader takes
};

// Reads the layout of the file `f` (open for binary reading; `path` names it in the messages),
// header first, seeking over chunk bodies: only the 12-byte header, the chunk headers and the
// fmt chunk are read, so an endless input is refused at once. Every reader of the render
// programs takes a file by this one rule; Damaged, with the message "PATH: what is wrong", for
//   two fmt chunks or two data chunks, a data chunk before the fmt chunk,
//   an fmt or data chunk that claims more bytes than the file holds (a truncated file),
//   an fmt chunk shorter than 16 bytes, no fmt chunk, no data chunk,
//   0 channels, a sample rate of 0 or above 2147483647 Hz,
//   a file in which the reader cannot seek (a pipe).
// The sample format itself is not judged here: each reader says which it takes.
WavLayoutRead ReadWavFileLayout(FILE* f, const std::string& path, WavFileLayout& layout, std::string& error);
