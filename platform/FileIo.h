#pragma once
// Whole-file reading and writing for the program's own small files.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace textmason {

// Reads a whole file. Throws Error, naming the file and the reason, when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The same for a file that may hold at most `maxSize` bytes; a bigger one is an error.
std::string ReadWholeFile(const std::string& path, size_t maxSize);

// Up to `size` bytes from the start of a regular file, for a look at what it holds: empty when
// it cannot be read or is no regular file (opened without waiting, so that a pipe never blocks).
std::string ReadFileStart(const std::string& path, size_t size);

// Replaces a file's content by writing a temporary file beside it and renaming it over the file,
// so that a failure or a handled signal leaves the old file as it was, and nothing beside it. A
// symbolic link stays a link: the file it names is replaced. Throws Error, naming the file and
// the reason.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Renames `from` to `to` unless something exists at `to`. Returns 0, or the errno of the
// failure (EEXIST when `to` exists).
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Writes all of `bytes` at `offset`, or at the current position when `offset` is negative,
// continuing short writes. Throws Error naming `path` on any failure, a full disk included.
void WriteAll(int fd, std::string_view bytes, off_t offset, const std::string& path);

// Flushes a file's content and status to the disk. Throws Error naming `path` on failure.
void Flush(int fd, const std::string& path);

// Waits until what was written to a file is written out to the disk (not yet flushed from the
// disk's cache); quick for a file that holds nothing new. Flushes it where the system cannot wait
// for the write-out alone. Throws Error naming `path` on failure.
void WaitUntilWrittenOut(int fd, const std::string& path);

}  // namespace textmason
