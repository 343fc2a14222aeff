// The handler that removes the program's temporary files on SIGINT, SIGTERM and SIGHUP and then
// ends the program by the signal, and the table it reads.
#include "tools/common/cleanupsignals.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace
{
// Sets `sig` to a plain handler (SIG_DFL, SIG_IGN or a function) with no flags and no other
// signal blocked while it runs. Safe inside a signal handler.
bool SetAction(int sig, void (*handler)(int))
{
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  return sigaction(sig, &sa, nullptr) == 0;
}

// Whether `sig` is at the plain handler `handler` (not one the program set with SA_SIGINFO).
bool IsAtAction(int sig, void (*handler)(int))
{
  struct sigaction now;
  return sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == handler;
}

// The temporary files the signal handler removes: a fixed table filled before a file is
// created, read by the handler without taking any lock.
constexpr int kSlots = 8;
constexpr size_t kSlotPath = 4096;
char gSlotPath[kSlots][kSlotPath];
volatile sig_atomic_t gSlotArmed[kSlots];
bool gSlotTaken[kSlots];
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryFilesAndEnd(int sig)
{
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i)
    if (gSlotArmed[i])
      unlink(gSlotPath[i]);
  // The signal's default action, taken once this handler returns (the signal is blocked until
  // then): the program ends by it, as it would have without the handler.
  SetAction(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}
} // namespace

// Looked at before each temporary file is made: a signal at its default action gets the
// handler.
void InstallCleanupHandlers()
{
  for (int sig : kCleanupSignals)
  {
    // A signal ignored (nohup) or handled by the program itself is left alone.
    if (!IsAtAction(sig, SIG_DFL))
      continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = RemoveTemporaryFilesAndEnd;
    sigemptyset(&sa.sa_mask);
    for (int other : kCleanupSignals)
      sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

int EnterTemporaryFile(int slot, const std::string& path)
{
  if (slot < 0 && path.size() < kSlotPath)
    for (int i = 0; i < kSlots; ++i)
      if (!gSlotTaken[i])
      {
        gSlotTaken[i] = true;
        slot = i;
        break;
      }
  if (slot >= 0)
  {
    if (path.size() < kSlotPath)
      std::memcpy(gSlotPath[slot], path.c_str(), path.size() + 1);
    else
      gSlotPath[slot][0] = '\0';
  }
  return slot;
}

void ArmTemporaryFile(int slot)
{
  if (slot >= 0 && gSlotPath[slot][0])
    gSlotArmed[slot] = 1;
}

void DisarmTemporaryFile(int slot)
{
  if (slot >= 0)
    gSlotArmed[slot] = 0;
}

void ReleaseTemporaryFile(int slot)
{
  if (slot >= 0)
  {
    gSlotArmed[slot] = 0;
    gSlotTaken[slot] = false;
  }
}

namespace
{
int gTemporaryFiles = 0;        // the temporary files the program has now
bool gFileSizeIgnored = false;  // SIGXFSZ was at its default action and is ignored meanwhile
} // namespace

void TemporaryFileMade()
{
  if (gTemporaryFiles++ > 0)
    return;
  if (IsAtAction(SIGXFSZ, SIG_DFL))
    gFileSizeIgnored = SetAction(SIGXFSZ, SIG_IGN);
}

void TemporaryFileGone()
{
  if (gTemporaryFiles == 0 || --gTemporaryFiles > 0 || !gFileSizeIgnored)
    return;
  gFileSizeIgnored = false;
  // Left as it is if the program has set a handler of its own meanwhile.
  if (IsAtAction(SIGXFSZ, SIG_IGN))
    SetAction(SIGXFSZ, SIG_DFL);
}

HoldCleanupSignals::HoldCleanupSignals()
{
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals)
    sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

HoldCleanupSignals::~HoldCleanupSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
#endif
