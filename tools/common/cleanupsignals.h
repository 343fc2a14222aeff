#pragma once
// Natively, the temporary files that SIGINT, SIGTERM and SIGHUP remove before the program ends
// by the signal (exit status 128 + the signal), as it would have without the handler; a signal
// the program ignores (nohup) or handles itself is left as it is. The handler reads a fixed
// table of the files' paths, filled before each file is created and armed once it is there.
// And SIGXFSZ, which would end the program with its temporary file left behind.
#ifndef _WIN32
#include <csignal>
#include <string>

// Gives each of the three signals that is at its default action the handler. Called before
// each temporary file is made.
void InstallCleanupHandlers();

// Enters `path` in the handler's table: in `slot` when that is one already taken (-1: a free one
// is taken, if any and if the path fits). Answers the slot, -1 when there is none. Call it with
// the signals held back (HoldCleanupSignals) and the file not yet made.
int EnterTemporaryFile(int slot, const std::string& path);
// The file in `slot` (-1: none) is there now: the handler removes it.
void ArmTemporaryFile(int slot);
// The file in `slot` (-1: none) is gone or no longer the program's: the handler leaves it.
void DisarmTemporaryFile(int slot);
// Gives `slot` (-1: none) back to the table.
void ReleaseTemporaryFile(int slot);

// SIGXFSZ, where it is at its default action, is ignored while the program has a temporary
// file, so that a write past the file-size limit fails (EFBIG) as on a full disk instead of
// ending the program with the file left behind; it is set back to its default action when the
// last one is gone. A signal the program ignores or handles itself is left as it is. Called
// when a temporary file is made and when it is removed or has taken the output's place.
void TemporaryFileMade();
void TemporaryFileGone();

// The three signals held back while this lives (a temporary file is created and entered in the
// table).
class HoldCleanupSignals
{
public:
  HoldCleanupSignals();
  ~HoldCleanupSignals();
  HoldCleanupSignals(const HoldCleanupSignals&) = delete;
  HoldCleanupSignals& operator=(const HoldCleanupSignals&) = delete;

private:
  sigset_t old_;
};
#endif
