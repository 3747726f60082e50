#include "platform/SignalPolicy.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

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

// An entry is written with the signals held off (see HandledSignalsBlocked) and is marked listed
// last; the handlers look at the table only while nothing holds them off, so they never see one
// half written.
struct ListedFile {
  std::atomic<bool> listed{false};
  int folderFd = -1;
  char name[NAME_MAX + 1] = {};
};

ListedFile gListed[kMaxTempFiles];
size_t gNextFree = 0;
std::mutex gListing;  // between threads that list files; never taken by a handler
pthread_t gRewritingThread;

// Work that a handled signal must not cut short, on any thread: how many such pieces of work are
// under way, whether a handled signal has come (from then on no new work begins) and which. The
// handlers look at these instead of being held off by the signal mask: changing the mask costs two
// system calls, and it is done several times for each file. Lock-free atomics, so that a handler
// may use them.
std::atomic<int> gHolds{0};
std::atomic<bool> gEnding{false};
std::atomic<int> gSignalWaiting{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// How deeply this thread's work is nested: only the outermost piece waits for the end.
thread_local int tHolds = 0;

bool OnRewritingThread() { return pthread_equal(pthread_self(), gRewritingThread) != 0; }

// Removes every listed file and ends the program with `signal`. On the rewriting thread the
// signal is raised again, and ends the program once it is no longer blocked there; another thread
// sends it to the process (where the rewriting thread takes it) and waits for the end.
void RemoveTempFilesAndEnd(int signal) {
  for (ListedFile& entry : gListed) {
    if (entry.listed.load(std::memory_order_acquire)) unlinkat(entry.folderFd, entry.name, 0);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  if (OnRewritingThread()) {
    raise(signal);
    return;
  }
  kill(getpid(), signal);
  for (;;) pause();
}

extern "C" void HandleSignal(int signal) {
  if (!OnRewritingThread()) {
    // The signal mask of this thread was not set for the handlers: the signal is taken there.
    pthread_kill(gRewritingThread, signal);
    return;
  }
  int none = 0;
  gSignalWaiting.compare_exchange_strong(none, signal);
  // From here on no new work begins; the last work under way ends the program, or, with none
  // under way, the handler does.
  gEnding.store(true);
  if (gHolds.load() == 0) RemoveTempFilesAndEnd(gSignalWaiting.load());
}

}  // namespace

size_t ListTempFile(int folderFd, const std::string& name) {
  const std::lock_guard lock(gListing);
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
  action.sa_handler = HandleSignal;
  action.sa_mask = HandledSignalSet();
  action.sa_flags = SA_RESTART;
  for (const int signal : kHandledSignals) sigaction(signal, &action, nullptr);
}

void KeepHandledSignalsOffThisThread() {
  const sigset_t handled = HandledSignalSet();
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}

HandledSignalsBlocked::HandledSignalsBlocked() {
  gHolds.fetch_add(1);
  if (tHolds++ > 0 || !gEnding.load()) return;
  // A signal came and the program is ending: work that begins now could be cut short.
  Release();
  for (;;) pause();  // the last work under way ends the program
}

HandledSignalsBlocked::~HandledSignalsBlocked() {
  --tHolds;
  Release();
}

void HandledSignalsBlocked::Release() {
  // A signal that came before the count falls finds the work going on and leaves the end to it;
  // one after it finds no work and ends the program itself.
  if (gHolds.fetch_sub(1) != 1 || !gEnding.load()) return;
  const sigset_t handled = HandledSignalSet();
  // As in a handler: the signals are blocked while it runs, and the signal it raises again ends
  // the program once they are unblocked.
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &handled, &previous);
  RemoveTempFilesAndEnd(gSignalWaiting.load());
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace textmason
