#pragma once
// Writing an output file so that a failed write leaves nothing that looks complete: the program
// writes a temporary file of its own beside the output ("OUT.part-PID-N", in the same folder,
// hence on the same disk) and renames it over the output only once every byte is written and
// the file is closed. Until then the output keeps what it held before (a good earlier result
// stays whole); a write that fails removes the temporary file.
//   native:  open(O_CREAT | O_EXCL), rename
//   Windows: CreateFile(CREATE_NEW), MoveFileEx(MOVEFILE_REPLACE_EXISTING)
// The output path itself is replaced, not written through: a symbolic link there becomes the
// new file.
#include <string>

class ReplacementFile
{
public:
  explicit ReplacementFile(std::string output);
  // Removes the temporary file unless it has taken the output's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file, empty and new (never one that exists). False with a message
  // ("cannot write OUT: ...") when the folder takes no new file.
  bool Create(std::string& error);
  // Where the writer writes (after Create): it opens, writes and closes this path itself.
  const std::string& TempPath() const { return temp_; }
  // Puts the written and closed temporary file in the output's place. False with a message, the
  // temporary file removed and the output as it was, when that cannot be done (the output is a
  // folder, ...).
  bool Commit(std::string& error);
  // Removes the temporary file now (a failed write).
  void Discard();

private:
  std::string output_, temp_;
};
