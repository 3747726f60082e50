#include "platform/SignalPolicy.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/Error.h"

namespace textmason {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kHandledSignals) sigaddset(&set, signal);
  return set;
}

// An entry is written by the thread that installed the handlers, with the signals blocked, and is
// marked listed last; the handlers run on that thread only, so they never see one half written.
struct ListedFile {
  std::atomic<bool> listed{false};
  int folderFd = -1;
  char name[NAME_MAX + 1] = {};
};

ListedFile gListed[kMaxTempFiles];
size_t gNextFree = 0;
pthread_t gRewritingThread;

// Work of the rewriting thread that a handled signal must not cut short: how deeply such work is
// nested, and the signal that arrived meanwhile (0 for none). The handlers look at these flags
// instead of being held off by the signal mask: changing the mask costs two system calls, and
// it is done several times for each file.
volatile sig_atomic_t gWorkDepth = 0;
volatile sig_atomic_t gSignalWaiting = 0;

bool OnRewritingThread() { return pthread_equal(pthread_self(), gRewritingThread) != 0; }

extern "C" void RemoveTempFilesAndEnd(int signal) {
  if (!OnRewritingThread()) {
    // The rewriting thread may be changing the table right now: the signal waits for it there.
    pthread_kill(gRewritingThread, signal);
    return;
  }
  if (gWorkDepth > 0) {
    gSignalWaiting = signal;
    return;
  }
  for (ListedFile& entry : gListed) {
    if (entry.listed.load(std::memory_order_acquire)) unlinkat(entry.folderFd, entry.name, 0);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

size_t ListTempFile(int folderFd, const std::string& name) {
  for (size_t i = 0; i < kMaxTempFiles; ++i) {
    ListedFile& entry = gListed[(gNextFree + i) % kMaxTempFiles];
    if (entry.listed.load(std::memory_order_relaxed)) continue;
    entry.folderFd = folderFd;
    name.copy(entry.name, NAME_MAX);
    entry.name[std::min<size_t>(name.size(), NAME_MAX)] = '\0';
    entry.listed.store(true, std::memory_order_release);
    gNextFree = (gNextFree + i + 1) % kMaxTempFiles;
    return &entry - gListed;
  }
  throw Error("too many temporary files at once");
}

void UnlistTempFile(size_t entry) { gListed[entry].listed.store(false, std::memory_order_release); }

void InstallRewriteSignalHandlers() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGIO, SIG_IGN);  // sent when an open breaks a lease, which ends nothing here
  gRewritingThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndEnd;
  action.sa_mask = HandledSignalSet();
  action.sa_flags = SA_RESTART;
  for (const int signal : kHandledSignals) sigaction(signal, &action, nullptr);
}

// How many HandledSignalsBlocked of this thread exist: only the outermost changes the mask.
thread_local int tBlockedDepth = 0;

HandledSignalsBlocked::HandledSignalsBlocked() : flagged_(OnRewritingThread()) {
  if (flagged_) {
    gWorkDepth = gWorkDepth + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return;
  }
  if (tBlockedDepth++ > 0) return;
  const sigset_t handled = HandledSignalSet();
  pthread_sigmask(SIG_BLOCK, &handled, &previous_);
}

HandledSignalsBlocked::~HandledSignalsBlocked() {
  if (flagged_) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A signal before the store finds the work still going on and waits; one after it is
    // handled at once.
    gWorkDepth = gWorkDepth - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (gWorkDepth == 0 && gSignalWaiting != 0) {
      const sigset_t handled = HandledSignalSet();
      // As in a handler: the signals are blocked while it runs, and the signal it raises again
      // ends the program once they are unblocked.
      pthread_sigmask(SIG_BLOCK, &handled, nullptr);
      RemoveTempFilesAndEnd(gSignalWaiting);
      pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    }
    return;
  }
  if (--tBlockedDepth > 0) return;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace textmason
