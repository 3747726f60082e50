#pragma once
// The process-wide signal policy of rewriting files: SIGINT, SIGTERM and SIGHUP remove every
// listed temporary file before the program ends, and work that must not be cut short holds them
// off until it is complete. The table of listed files is set up before any signal can arrive.

#include <csignal>
#include <cstddef>
#include <string>

namespace textmason {

// How many temporary files can be listed at once: the size of the signal handlers' table.
constexpr size_t kMaxTempFiles = 320;

// Makes SIGINT, SIGTERM and SIGHUP remove every listed temporary file before the program ends,
// lets writes beyond the file-size limit fail with an error instead of a signal, and ignores the
// signal of a broken lease. The handlers run on the thread that calls it; other threads may create
// and remove temporary files too.
void InstallRewriteSignalHandlers();

// Blocks the handled signals in the calling thread for good, so that they reach the thread that
// installed the handlers: for threads that do work of their own.
void KeepHandledSignalsOffThisThread();

// Holds off the signals that InstallRewriteSignalHandlers() handles, for its lifetime, whichever
// thread it is on: a signal that arrives meanwhile waits until all such work of every thread is
// complete, and the program ends when the last of it does. Work that would begin after the signal
// came (outside any of this thread's) waits for that end instead. Costs no system call: the
// handler sees a count and leaves the signal for later.
class HandledSignalsBlocked {
 public:
  HandledSignalsBlocked();
  ~HandledSignalsBlocked();
  HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
  HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

 private:
  static void Release();
};

// Lists the temporary file `name` of the folder open as `folderFd` for the handlers to remove,
// and returns its entry in their table. Called with the handled signals held off, on any thread.
// Throws Error when the table is full.
size_t ListTempFile(int folderFd, const std::string& name);
// Takes the entry off the table: the handlers leave that file alone from now on.
void UnlistTempFile(size_t entry);

}  // namespace textmason
