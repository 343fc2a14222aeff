#pragma once
// Writing an output so that a failed write leaves nothing that looks complete: the result is
// built completely in a temporary file of the program's own, and only once every byte of it is
// written and the file is closed does it take the output's place (or get copied into it).
// Until then the output keeps what it held before (a good earlier result stays whole); a write
// that fails removes the temporary file.
//   native:  open(O_CREAT | O_EXCL), rename
//   Windows: CreateFile(CREATE_NEW), MoveFileEx(MOVEFILE_REPLACE_EXISTING)
// What the output path names decides where the temporary file goes and how it takes its place:
//   nothing, or a regular file: the temporary file goes beside it ("OUT.part-PID-N", in the
//     same folder, hence on the same disk) and is renamed over it. A file it replaces keeps its
//     permission bits and, where the program may set them (root), its owner and group (where
//     the owner may not be set, the group alone if the program is in it; a set-id bit whose
//     owner or group is not kept is not given); until then the temporary file is the
//     program's alone (0600). A file the program may not write (the kernel's rule for opening
//     it for writing, with the effective ids: root may write a 0444 file, as the shell lets it;
//     on Windows a read-only file) is refused ("cannot write OUT: permission denied") when the
//     ReplacementFile is created, before anything is made, and again when the finished file
//     would take its place; it is left as it was;
//   a symbolic link (to a file, or to a name that holds nothing yet): the link is followed to
//     the end and the temporary file goes beside that target and is renamed over it, so the
//     link stays a link and its target gets the new content (the target's mode, owner and
//     writability are what count above);
//   natively, one of the program's own descriptors: /dev/stdin, /dev/stdout, /dev/stderr,
//     /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N or /proc/PID/fd/N with the program's
//     own process id (or a path whose folders or symbolic links lead to one of these): the
//     result is written through that descriptor, at its current position, as the program's own
//     writes to it would be, whatever it refers to (a pipe, a terminal, a device, a regular
//     file, one that was unlinked, one opened for appending). It is never reopened by a path
//     nor renamed over (what /proc shows for a file is a name, maybe "X (deleted)", not the
//     file). Only a descriptor the program inherited counts: whether the path names one, and
//     whether that one is open, is decided when the ReplacementFile is made, so make it before
//     the program opens any file (a file opened later may take the number of a closed
//     descriptor). A closed descriptor, or one open for reading only, is refused ("cannot write
//     /dev/stdout: standard output is closed");
//   a folder: refused ("cannot write OUT: it is a folder");
//   anything else that exists (a device such as /dev/null or NUL, a FIFO, a Windows named
//     pipe): never renamed over; opened for writing by its path (never created, renamed or
//     truncated).
// For a descriptor and for anything else that exists, the temporary file goes to the temporary
// folder (TMPDIR, or /tmp; GetTempPath on Windows; "tolvane-NAME.part-PID-N") and, when
// complete, its bytes are written into the output. A write into such an output that fails part
// way cannot be undone.
// Natively, SIGINT, SIGTERM and SIGHUP while the temporary file exists remove it and then end
// the program by the signal (exit status 128 + the signal), as without the handler; a signal
// the program ignores (nohup) or handles itself is left as it is. SIGXFSZ at its default
// action is ignored while a temporary file exists (and set back once none does), so that a
// write past the file-size limit (ulimit -f) fails with EFBIG as on a full disk: the writer
// reports it, the temporary file is removed and the output keeps what it held (into a
// descriptor or device, what was written before the limit stays).
#include <string>

class ReplacementFile
{
public:
  // Natively, also tells whether `output` names one of the program's descriptors, and whether
  // that one is open for writing (above): make it before the program opens any file.
  explicit ReplacementFile(std::string output);
  // Removes the temporary file unless it has taken the output's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Looks at what the output is (above) and creates the temporary file, empty and new (never
  // one that exists). False with a message ("cannot write OUT: ...") when the output is a
  // folder or cannot be looked at, a file the program may not write, a descriptor that is
  // closed or open for reading only, or when the folder takes no new file.
  bool Create(std::string& error);
  // Where the writer writes (after Create): it opens, writes and closes this path itself.
  const std::string& TempPath() const { return temp_; }
  // Whether the output is written into as it is (a descriptor, a device, a FIFO...), not
  // replaced.
  bool WritesIntoOutput() const { return into_; }
  // Puts the written and closed temporary file in the output's place, with the replaced file's
  // owner, group and mode (or its bytes into the output). False with a message, the temporary
  // file removed and the output as it was, when that cannot be done (the output changed into
  // something else, or may no longer be written, while the file was written, ...).
  bool Commit(std::string& error);
  // Removes the temporary file now (a failed write).
  void Discard();
#ifndef _WIN32
  // Whether writing the output would write over the file open on descriptor `fd` (an input the
  // program has opened): the file behind the output's descriptor, or else the file the output
  // path names now (its links followed), compared by device and inode. Call it once the input
  // is open and before Create, and refuse the output when true.
  bool Overwrites(int fd) const;
#endif

private:
  bool CopyIntoOutput(std::string& error);

  std::string output_;
  std::string target_; // the path renamed over: the output, or the end of its symbolic links
  std::string temp_;
  bool into_ = false;
  int fd_ = -1;          // natively: the program's descriptor the output names, else -1
  std::string refusal_;  // why that descriptor cannot be written (closed, open for reading only)
  int slot_ = -1; // natively: the temporary file's place in the signal handler's list
};
