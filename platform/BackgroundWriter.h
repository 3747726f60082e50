#pragma once
// Writing a large file on a thread of its own, so that its next part is computed meanwhile.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace textmason {

// Gathers bytes into a buffer; a full buffer goes to the writing thread while the next one fills.
// A failed write is reported (as Error) by the next call.
class BackgroundWriter {
 public:
  // `path` names the file in error messages.
  BackgroundWriter(int fd, std::string path);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Stops the thread; bytes not yet written are dropped.
  ~BackgroundWriter();

  void Write(std::string_view bytes);
  // The bytes to write, for a caller that appends to them directly and then calls Appended.
  std::string& Buffer() { return filling_; }
  void Appended();
  // Writes what is left and waits until everything is written.
  void Finish();

 private:
  void HandOver();  // gives the filled buffer to the thread once it is free
  void WaitUntilFree(std::unique_lock<std::mutex>& lock);
  void Run();

  const int fd_;
  const std::string path_;
  std::string filling_, writing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // writing_ waits for, or is in, the thread
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace textmason
