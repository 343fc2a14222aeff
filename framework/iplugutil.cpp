#include "framework/iplugutil.h"
void CopyText(char*, int, const char*) {}
const GrowBufferAllocator* SetGrowBufferAllocator(const GrowBufferAllocator*) { return nullptr; }
GrowBuffer::GrowBuffer(int g) : mGranularity(g) {}
GrowBuffer::~GrowBuffer() {}
void* GrowBuffer::SetSize(int, bool) { return nullptr; }
TextBuffer::TextBuffer(const char*, int) {}
void TextBuffer::WriteAt(int, const char*, int) {}
char* TextBuffer::FormatText(int, const char*, ...) { return nullptr; }
void TextBuffer::AssignText(const char*, int) {}
const char* TextBuffer::GetText() const { return ""; }
int TextBuffer::GetLength() const { return 0; }
int IStateChunk::AppendBytes(const void*, int) { return 0; }
int IStateChunk::AppendChunk(const IStateChunk*) { return 0; }
int IStateChunk::ReadBytesAt(void*, int, int) const { return -1; }
int IStateChunk::Resize(int) { return 0; }
PlugMutex::PlugMutex() {}
PlugMutex::~PlugMutex() {}
void PlugMutex::Lock() {}
void PlugMutex::Unlock() {}
