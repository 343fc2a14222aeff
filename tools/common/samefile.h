#pragma once
// Whether a program is about to write over one of its own inputs. Files are told apart by their
// identity on the disk, never by the spelling of their paths: a symbolic link, a hard link,
// "./x.wav" for "x.wav" or (on Windows) another letter case all name the same file.
//   native:  device and inode number (stat, which follows symbolic links)
//   Windows: volume serial number and file index (GetFileInformationByHandle)
#include <initializer_list>
#include <string>

// True when both paths name one existing file (or folder). False when either names nothing or
// cannot be opened to be identified.
bool IsSameFile(const std::string& a, const std::string& b);

// For a program about to write `output`: empty when that file is none of `inputs`, else the
// message that refuses it ("OUT is the same file as the input IN: ..."). Call it before the
// output is opened: opening it for writing empties it.
std::string OutputOverwritesInput(const std::string& output, std::initializer_list<std::string> inputs);

// That message for an output found to be the input `input` by other means (a program that
// compares the input it has opened with the output: ReplacementFile::Overwrites).
std::string OverwriteRefusal(const std::string& output, const std::string& input);
