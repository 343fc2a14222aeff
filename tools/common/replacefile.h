#pragma once
// Writing an output file so that a failed write leaves nothing that looks complete: the program
// writes a temporary file of its own beside the output ("OUT.part-PID-N", in the same folder,
// hence on the same disk) and renames it over the output only once every byte is written and
// the file is closed. Until then the output keeps what it held before (a good earlier result
// stays whole); a write that fails removes the temporary file.
//   native:  open(O_CREAT | O_EXCL), rename
//   Windows: CreateFile(CREATE_NEW), MoveFileEx(MOVEFILE_REPLACE_EXISTING)
// What the output path names decides where the temporary file goes and how it takes its place:
//   nothing, or a regular file: beside it, renamed over it;
//   a symbolic link (to a file, or to a name that holds nothing yet): the link is followed to
//     the end and the temporary file goes beside that target and is renamed over it, so the
//     link stays a link and its target gets the new content;
//   a folder: refused ("cannot write OUT: it is a folder");
//   anything else that exists (a device such as /dev/null or NUL, a FIFO, a pipe or terminal
//     behind /dev/stdout): never renamed over. The temporary file goes to the temporary folder
//     (TMPDIR, or /tmp; GetTempPath on Windows; "tolvane-NAME.part-PID-N") and, when complete,
//     its bytes are written into the output as it is (opened for writing, never created,
//     renamed or truncated). A write into such an output that fails part way cannot be undone.
// Natively, SIGINT, SIGTERM and SIGHUP while the temporary file exists remove it and then end
// the program by the signal (exit status 128 + the signal), as without the handler; a signal
// the program ignores (nohup) or handles itself is left as it is.
#include <string>

class ReplacementFile
{
public:
  explicit ReplacementFile(std::string output);
  // Removes the temporary file unless it has taken the output's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Looks at what the output is (above) and creates the temporary file, empty and new (never
  // one that exists). False with a message ("cannot write OUT: ...") when the output is a
  // folder or cannot be looked at, or when the folder takes no new file.
  bool Create(std::string& error);
  // Where the writer writes (after Create): it opens, writes and closes this path itself.
  const std::string& TempPath() const { return temp_; }
  // Whether the output is written into as it is (a device, a FIFO...), not replaced.
  bool WritesIntoOutput() const { return into_; }
  // Puts the written and closed temporary file in the output's place (or its bytes into the
  // output). False with a message, the temporary file removed and the output as it was, when
  // that cannot be done (the output changed into something else while the file was written,
  // ...).
  bool Commit(std::string& error);
  // Removes the temporary file now (a failed write).
  void Discard();

private:
  bool CopyIntoOutput(std::string& error);

  std::string output_;
  std::string target_; // the path renamed over: the output, or the end of its symbolic links
  std::string temp_;
  bool into_ = false;
  int slot_ = -1; // natively: the temporary file's place in the signal handler's list
};
