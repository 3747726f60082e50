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
// signal of a broken lease. The thread that
// calls it must be the one that creates and removes temporary files.
void InstallRewriteSignalHandlers();

// Holds off the signals that InstallRewriteSignalHandlers() handles, in this thread, for its
// lifetime: a signal that arrives meanwhile waits until the work at hand is complete, and is
// handled when the outermost one ends. On the thread that installed the handlers this costs no
// system call (the handler sees a flag and leaves the signal for later); on another thread the
// signals are blocked.
class HandledSignalsBlocked {
 public:
  HandledSignalsBlocked();
  ~HandledSignalsBlocked();
  HandledSignalsBlocked(const HandledSignalsBlocked&) = delete;
  HandledSignalsBlocked& operator=(const HandledSignalsBlocked&) = delete;

 private:
  bool flagged_;
  sigset_t previous_;
};

// Lists the temporary file `name` of the folder open as `folderFd` for the handlers to remove,
// and returns its entry in their table. Called on the thread that installed the handlers, with
// the handled signals held off. Throws Error when the table is full.
size_t ListTempFile(int folderFd, const std::string& name);
// Takes the entry off the table: the handlers leave that file alone from now on.
void UnlistTempFile(size_t entry);

}  // namespace textmason
