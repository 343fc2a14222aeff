#pragma once
// What the host hands to the plug-in: the host's objects every AAX host of ours has
// (tests/hostcommon/aaxhostobjects.h: the recording registration collection, controller,
// automation, transport, MIDI nodes and view container), and the capture of what the plug-in
// prints to its standard output.
#include "aaxhostobjects.h"

#include <string>

namespace host {

using namespace aaxhost;

// Captures what the process writes to its standard output (the plug-in's diagnostic lines)
// into a file while it lives; Take() answers what arrived since the last call. Given to a
// recording collection, it puts those lines into the transcript.
class StdoutCapture : public PrintedOutput
{
public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  bool Active() const { return mSaved >= 0; }
  std::string Take() override;

private:
  int mSaved = -1;
  std::string mPath;
  void* mReader = nullptr; // FILE*
};

} // namespace host
