/*
 * Runs a program under a seccomp filter that makes chosen system calls fail or wait. FilterRules
 * become a BPF program, PlanChild prepares all that the child needs, and RunChild installs the
 * filter after the fork and execs the program, whose output Collect reads from files at the end.
 * In RunWithFailingCalls the kernel itself answers with an errno. The other two runs use
 * RunSupervised, where the child sends its filter's listener descriptor over a socket pair and the
 * parent answers held calls through a callback.
 */
#include "tests/SyscallControl.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace textmason::test {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the system call filters of the tests know x86-64 and AArch64 only"
#endif

// A negative argument makes the rule match on the call's number alone; otherwise the low 32 bits
// of that argument, masked with mask, must also equal value.
struct FilterRule {
  long number;
  uint32_t action;
  int argument;
  uint32_t mask;
  uint32_t value;
};

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }

// A filter that answers each rule's calls with its action and lets every other call through.
std::vector<sock_filter> BuildFilter(const std::vector<FilterRule>& rules) {
  // Call numbers differ between architectures, so a call made for another one is let through: on a
  // match the jump skips one instruction, the allowing return.
  std::vector<sock_filter> program = {
      Load(offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  for (const FilterRule& rule : rules) {
    const bool conditional = rule.argument >= 0;
    program.push_back(Load(offsetof(seccomp_data, nr)));
    // Counts the instructions to leave out: load, mask, comparison and return of a conditional
    // rule, or just the return. Each rule loads the number again because a conditional one before
    // it leaves the argument in the accumulator.
    const unsigned char skip = conditional ? 4 : 1;  // to the next rule
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(rule.number), 0, skip));
    if (conditional) {
      // The low half of a 64-bit argument comes first on these little-endian machines.
      program.push_back(Load(offsetof(seccomp_data, args) + 8 * rule.argument));
      program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, rule.mask));
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, rule.value, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, rule.action));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

// Everything a child needs between fork and exec, prepared before the fork (the test program has
// threads, so the child may only make system calls).
struct ChildPlan {
  // argv and program point into argumentCopies and filter, whose buffers a move keeps; a copied
  // plan would still point into the one it came from.
  std::vector<std::string> argumentCopies;
  std::vector<char*> argv;
  std::string workingDirectory, out, err;
  std::vector<sock_filter> filter;
  sock_fprog program{};
  unsigned filterFlags = 0;
  int listenerSocket = -1;  // where the child sends its filter's notification descriptor
};

// One byte and room for one descriptor: what passes a descriptor over a Unix socket.
struct DescriptorMessage {
  DescriptorMessage() {
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  // message points at members of this object, so a copy would carry pointers into the original.
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char control[CMSG_SPACE(sizeof(int))] = {};
  char byte = 0;
  iovec part{&byte, 1};
  msghdr message{};
};

[[noreturn]] void RunChild(ChildPlan& plan) {
  // Without this an unprivileged process may not install a filter. The exit statuses tell the
  // stages apart: 125 for the filter, 126 for files and directory, 127 for exec.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(125);
  // The filter holds from here on, for the child's own calls too: a rule that matches its opening
  // of files acts before the program starts. The result is 0, or the listener descriptor when
  // filterFlags asks for one.
  const long listener =
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, plan.filterFlags, &plan.program);
  if (listener < 0) _exit(125);
  if (plan.listenerSocket >= 0) {
    DescriptorMessage carrier;
    cmsghdr* header = CMSG_FIRSTHDR(&carrier.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = static_cast<int>(listener);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    // sendmsg must not be among the supervised calls: it would wait for an answer while the parent
    // still waits for this descriptor.
    if (sendmsg(plan.listenerSocket, &carrier.message, 0) != 1) _exit(125);
    close(fd);
    close(plan.listenerSocket);
  }
  const int in = open("/dev/null", O_RDONLY);
  const int outFd = open(plan.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = open(plan.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 ||
      dup2(errFd, 2) < 0 || chdir(plan.workingDirectory.c_str()) != 0)
    _exit(126);
  execv(plan.argv[0], plan.argv.data());
  _exit(127);
}

ChildPlan PlanChild(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::string& workingDirectory, const TempDir& capture,
                    const std::vector<FilterRule>& rules) {
  ChildPlan plan;
  plan.argumentCopies = {executable};
  plan.argumentCopies.insert(plan.argumentCopies.end(), arguments.begin(), arguments.end());
  // The pointers are taken only once all strings are in place, since a growing vector would move
  // them.
  for (std::string& argument : plan.argumentCopies) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  plan.workingDirectory = workingDirectory;
  plan.out = capture / "out";
  plan.err = capture / "err";
  plan.filter = BuildFilter(rules);
  plan.program.len = static_cast<unsigned short>(plan.filter.size());
  plan.program.filter = plan.filter.data();
  return plan;
}

RunResult Collect(int waitStatus, const TempDir& capture) {
  RunResult result;
  if (WIFEXITED(waitStatus)) result.exitStatus = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

int ReceiveDescriptor(int socket) {
  DescriptorMessage carrier;
  // 0 means that the child ended without sending; RunSupervised then gets -1 and answers no calls.
  if (recvmsg(socket, &carrier.message, 0) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&carrier.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// A mask line ("SigBlk:\t0000000000004000") of /proc/PID/status.
uint64_t StatusMask(const std::string& status, const std::string& name) {
  const size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  // The 2 covers the newline and the colon; stoull skips the tab itself. In the line above, hex
  // 4000 is bit 14, which stands for signal 15.
  return std::stoull(status.substr(at + name.size() + 2), nullptr, 16);
}

}  // namespace

RunResult RunWithFailingCalls(const std::string& executable,
                              const std::vector<std::string>& arguments,
                              const std::string& workingDirectory,
                              const std::vector<FailingCall>& calls) {
  std::vector<FilterRule> rules;
  for (const FailingCall& call : calls) {
    // The errno travels in the low 16 bits of the action: ENOSPC (28) gives 0x0005001C.
    rules.push_back({call.number,
                     SECCOMP_RET_ERRNO | (static_cast<uint32_t>(call.error) & SECCOMP_RET_DATA),
                     call.argument, call.mask, call.value});
  }
  TempDir capture;
  ChildPlan plan = PlanChild(executable, arguments, workingDirectory, capture, rules);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) RunChild(plan);
  int status = 0;
  waitpid(pid, &status, 0);
  return Collect(status, capture);
}

bool StoppedProgram::CallStillHeld() const {
  uint64_t id = callId_;
  return ioctl(listener_, SECCOMP_IOCTL_NOTIF_ID_VALID, &id) == 0;
}

// A successful kill does not show that the signal has arrived, so this looks about every
// millisecond, for at least a minute, until it was taken or is seen blocked and pending.
bool StoppedProgram::Signal(int signal) {
  if (kill(pid_, signal) != 0) return false;
  const uint64_t bit = uint64_t{1} << (signal - 1);
  for (int i = 0; i < 60000; ++i) {
    if (!CallStillHeld()) return true;  // taken: the held call was interrupted
    std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
    std::ostringstream status;
    status << file.rdbuf();
    // The added newline lets StatusMask find the first line as well. SigPnd is the thread's own
    // set, ShdPnd that of the whole process, where kill puts its signal.
    const std::string text = "\n" + status.str();
    const uint64_t pending = StatusMask(text, "SigPnd") | StatusMask(text, "ShdPnd");
    if ((StatusMask(text, "SigBlk") & pending & bit) != 0) return true;  // blocked and pending
    usleep(1000);
  }
  return false;
}

namespace {

// Runs `executable` like RunCommand (no shell) while each of the system calls `numbers` waits for
// `answer`, which returns 0 to let it go on or the errno that it fails with.
RunResult RunSupervised(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::string& workingDirectory, const std::vector<long>& numbers,
                        const std::function<int(pid_t, int, const seccomp_notif&)>& answer) {
  std::vector<FilterRule> rules;
  for (long number : numbers) rules.push_back({number, SECCOMP_RET_USER_NOTIF, -1, 0, 0});
  TempDir capture;
  ChildPlan plan = PlanChild(executable, arguments, workingDirectory, capture, rules);
  plan.filterFlags = SECCOMP_FILTER_FLAG_NEW_LISTENER;
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
    throw std::runtime_error("socketpair failed");
  plan.listenerSocket = sockets[1];
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(sockets[0]);
    RunChild(plan);
  }
  // With the parent's copy of the child's end closed, ReceiveDescriptor sees the connection end
  // when the child dies early, instead of waiting for ever.
  close(sockets[1]);
  const int listener = ReceiveDescriptor(sockets[0]);
  close(sockets[0]);
  // Answer every held call until the program has ended.
  for (int idle = 0; listener >= 0 && idle < 2400;) {
    pollfd poller{listener, POLLIN, 0};
    const int ready = poll(&poller, 1, 50);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (poller.revents & POLLIN) == 0) {
      // WNOWAIT leaves the ended child for waitpid below, which needs its status. With WNOHANG the
      // call also succeeds when nothing has ended; si_pid is then 0.
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        break;
      ++idle;  // two minutes without a call or an end: given up below
      continue;
    }
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;  // the caller died
    const int error = answer(pid, listener, request);
    seccomp_notif_resp response{};
    response.id = request.id;
    if (error == 0) {
      // The kernel then runs the held call itself; with this flag the response's error and value
      // must stay 0.
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    } else {
      response.error = -error;
    }
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);  // fails when the call was interrupted
  }
  if (listener >= 0) close(listener);
  int status = 0;
  // 0 means still running, after the idle limit or when no listener came. A program killed here
  // shows signal 9 in its result.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return Collect(status, capture);
}

// The path of a program's descriptor, or "" when it has none.
std::string DescriptorPath(pid_t pid, uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char path[4096];
  const ssize_t size = readlink(link.c_str(), path, sizeof path);
  return size > 0 ? std::string(path, static_cast<size_t>(size)) : std::string();
}

}  // namespace

RunResult RunStoppedAtCall(const std::string& executable,
                           const std::vector<std::string>& arguments,
                           const std::string& workingDirectory, const std::vector<long>& numbers,
                           const std::function<void(StoppedProgram&)>& whileStopped,
                           bool* stopped) {
  bool held = false;
  RunResult result = RunSupervised(
      executable, arguments, workingDirectory, numbers,
      [&](pid_t pid, int listener, const seccomp_notif& request) {
        // Just the first held call reaches whileStopped; later ones go on at once. Calls of other
        // threads that are held meanwhile wait until it returns, since the same loop answers them.
        if (!held) {
          held = true;
          StoppedProgram program(pid, listener, request.id);
          whileStopped(program);
        }
        return 0;
      });
  if (stopped != nullptr) *stopped = held;
  return result;
}

RunResult RunWithFailingCallsOnFile(const std::string& executable,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workingDirectory,
                                    const std::vector<long>& numbers, const std::string& pathEnd,
                                    int error) {
  return RunSupervised(executable, arguments, workingDirectory, numbers,
                       [&](pid_t pid, int, const seccomp_notif& request) {
                         const std::string path = DescriptorPath(pid, request.data.args[0]);
                         return path.ends_with(pathEnd) ? error : 0;
                       });
}

}  // namespace textmason::test
