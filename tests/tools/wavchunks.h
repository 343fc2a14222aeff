#pragma once
// WAV files built chunk by chunk, and one table of files that every reader of the render
// programs (the hosts' reader, tolvane-render, scripts/same-audio.py) reads by the same rule:
// the damaged ones are refused naming what is wrong, the others are read.
#include <cstdint>
#include <string>
#include <vector>

// v as n little-endian bytes.
inline std::string LittleEndian(uint64_t v, int n)
{
  std::string s;
  for (int i = 0; i < n; ++i)
    s += (char)(v >> (8 * i));
  return s;
}

// A chunk: id, the size it declares (its body's size unless `declared` is given), the body,
// and the pad byte after an odd body.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t declared = -1)
{
  std::string c = id + LittleEndian(declared < 0 ? body.size() : (uint64_t)declared, 4) + body;
  if (body.size() % 2)
    c += '\0';
  return c;
}

// The 16 bytes of an fmt chunk's body.
inline std::string FmtBody(uint32_t rate, uint16_t channels, uint16_t tag = 3, uint16_t bits = 32)
{
  const uint16_t align = (uint16_t)(channels * bits / 8);
  return LittleEndian(tag, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) +
         LittleEndian((uint64_t)rate * align, 4) + LittleEndian(align, 2) + LittleEndian(bits, 2);
}

// "RIFF", the size of the rest, "WAVE" and the chunks.
inline std::string Riff(const std::vector<std::string>& chunks)
{
  std::string body = "WAVE";
  for (const std::string& c : chunks)
    body += c;
  return "RIFF" + LittleEndian(body.size(), 4) + body;
}

struct WavCase
{
  const char* name;
  std::string bytes;
  const char* fault;     // a part of the refusal; nullptr: the file is read
  bool layout;           // the fault is in the chunk layout (every reader judges it)
  int frames;            // of a file that is read
};

inline std::vector<WavCase> WavCases()
{
  const std::string fmt = Chunk("fmt ", FmtBody(44100, 1)), data = Chunk("data", std::string(16, '\x01'));
  return {
      {"a data chunk that claims more than the file holds",
       Riff({fmt, Chunk("data", std::string(16, '\x01'), 4000)}), "its data chunk claims 4000 bytes, the file holds 16",
       true, 0},
      {"an fmt chunk that claims more than the file holds", Riff({Chunk("fmt ", FmtBody(44100, 1), 4000)}),
       "its fmt chunk claims 4000 bytes, the file holds 16", true, 0},
      {"two fmt chunks", Riff({fmt, Chunk("fmt ", FmtBody(48000, 2)), data}), "two fmt chunks", true, 0},
      {"two data chunks", Riff({fmt, data, Chunk("data", std::string(8, '\x01'))}), "two data chunks", true, 0},
      {"a data chunk before the fmt chunk", Riff({data, fmt}), "the data chunk comes before the fmt chunk", true, 0},
      {"a sample rate of 0", Riff({Chunk("fmt ", FmtBody(0, 1)), data}), "sample rate of 0 Hz is out of range", false,
       0},
      {"a sample rate of 2^31", Riff({Chunk("fmt ", FmtBody(0x80000000u, 1)), data}),
       "sample rate of 2147483648 Hz is out of range", false, 0},
      // Chunks the readers pass over, with the pad byte of an odd size, and a last chunk of odd
      // size without one.
      {"other chunks around fmt and data", Riff({Chunk("LIST", "abc"), fmt, Chunk("junk", std::string(6, 'j')), data}),
       nullptr, true, 4},
      {"16-bit samples in an odd-sized last chunk", Riff({Chunk("fmt ", FmtBody(8000, 1, 1, 16)), "data" +
                                                          LittleEndian(5, 4) + std::string("\x10\x00\x20\x00\x30", 5)}),
       nullptr, true, 2},
  };
}
