#pragma once
// Natively, what an output path names besides a file or a folder: one of the program's own
// descriptors by any of its names (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N with the program's own process id,
// or a path whose folders or symbolic links lead to one of these), and the end of a chain of
// symbolic links. What the writer does with each is in tools/common/replacefile.h.
#include <string>

#ifndef _WIN32
// The descriptor that `path` names by the names above (/dev/stdout: 1), -1 when it names none.
// Says nothing of whether that descriptor is open.
int DescriptorNamedBy(const std::string& path);

// The path a write to `path` reaches: its symbolic links followed one by one (a relative link
// taken from the link's folder), to the end, which may name nothing yet. False with a message
// for a loop of links.
bool FollowLinks(const std::string& path, std::string& end, std::string& why);
#endif
