// The built program run as a user starts it, inside a network namespace of its own that has
// only loopback, with every connect and send it makes traced.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/temp_folder.h"

namespace quillmar::testing {

class IsolatedProgram {
 public:
  // Whether namespaces can be made here (root, as in CI); the tests skip otherwise.
  static bool CanIsolate();

  IsolatedProgram();
  ~IsolatedProgram();
  IsolatedProgram(const IsolatedProgram&) = delete;
  IsolatedProgram& operator=(const IsolatedProgram&) = delete;

  // Starts bin/quillmar with `arguments` on the offscreen platform, with a fresh home and
  // configuration folder. With `display` false neither a display nor a platform is set, so
  // the run fails if it reaches the point of making a window.
  bool Start(const std::vector<std::string>& arguments, bool display = true);
  // Waits until the trace satisfies `condition` or the time is up.
  bool WaitForTrace(const std::function<bool(const std::string&)>& condition, std::chrono::seconds limit);
  // Waits for the program to end by itself; its exit status, or -1 when it had to be stopped.
  int WaitForExit(std::chrono::seconds limit);
  // Ends the program and everything it started.
  void Stop();

  std::string Trace() const;
  std::string Output() const;
  std::string Errors() const;
  // The network interfaces that the program's namespace had.
  std::string Interfaces() const;
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  pid_t group_ = -1;
  int exit_status_ = -1;
};

// Addresses of every IPv4 or IPv6 destination in the trace's connect and send calls.
std::vector<std::string> DestinationsIn(const std::string& trace);
// True when the trace shows a TCP connection accepted (the demo device took a client).
bool AcceptedConnection(const std::string& trace);

}  // namespace quillmar::testing
