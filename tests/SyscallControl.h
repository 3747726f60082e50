#pragma once
// Running the program under test with control over its system calls (seccomp filters): some made
// to fail, or the program stopped at one while the test acts (changes a file, sends a signal).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace textmason::test {

// A system call that fails with `error` every time the program makes it; with a condition, only
// the calls whose argument number `argument` (its low 32 bits) masked with `mask` equals `value`.
struct FailingCall {
  long number;        // SYS_...
  int error;          // errno value
  int argument = -1;  // -1: no condition
  uint32_t mask = 0;
  uint32_t value = 0;
};

// Runs `executable` like RunCommand (no shell) while the system calls of `calls` fail.
RunResult RunWithFailingCalls(const std::string& executable,
                              const std::vector<std::string>& arguments,
                              const std::string& workingDirectory,
                              const std::vector<FailingCall>& calls);

// A program held at a system call that it is about to make.
class StoppedProgram {
 public:
  StoppedProgram(pid_t pid, int listener, uint64_t callId)
      : pid_(pid), listener_(listener), callId_(callId) {}
  pid_t Pid() const { return pid_; }
  // Sends `signal` and waits until the program has either taken it (it was not blocked, so the
  // held call was interrupted, or the program ended) or holds it pending because it blocks it.
  // Returns false when neither happened within a minute.
  bool Signal(int signal);

 private:
  bool CallStillHeld() const;
  pid_t pid_;
  int listener_;
  uint64_t callId_;
};

// Runs `executable` like RunCommand (no shell). The first time the program makes one of the system
// calls `numbers`, the call waits while `whileStopped` runs; then it goes on (unless a signal
// ended the program). Every other call goes on at once. `stopped` tells whether it was held.
RunResult RunStoppedAtCall(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const std::vector<long>& numbers,
                           const std::function<void(StoppedProgram&)>& whileStopped,
                           bool* stopped = nullptr);

// Runs `executable` like RunCommand (no shell) while the system calls `numbers` fail with `error`
// when their first argument is a descriptor of a file whose path ends with `pathEnd`.
RunResult RunWithFailingCallsOnFile(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory,
                                    const std::vector<long>& numbers, const std::string& pathEnd,
                                    int error);

}  // namespace textmason::test
