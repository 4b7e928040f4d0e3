#pragma once
// A pseudo-terminal for tests of terminal behaviour: the test writes keys
// to the master side and reads what the program drew; the program (a
// thread of the test, or a child process) uses the slave side.
#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kov::testing {

class Pty {
 public:
  Pty();  // 80 columns, 24 rows
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void closeSlave();

  void write(std::string_view keys);
  // Reads until the output holds needle (after what earlier reads
  // consumed) or the time-out passes; returns everything read so far.
  std::string readUntil(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives within the time-out (or until the other side
  // closes).
  std::string readFor(std::chrono::milliseconds timeout);
  const std::string& output() const { return out_; }

 private:
  bool readSome(std::chrono::milliseconds timeout);
  int master_ = -1;
  int slave_ = -1;
  std::string out_;
  std::size_t consumed_ = 0;
};

// Starts a program with the slave side of pty as its controlling terminal
// and standard streams; returns its process id.
pid_t SpawnOnPty(Pty& pty, const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// Waits for a child and returns its exit status (128 + signal when killed,
// -1 on time-out, when the child is killed).
int WaitChild(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kov::testing
