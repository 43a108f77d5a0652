// Wine's process trace (WINEDEBUG=+process), read for the programs that
// the traced processes started.  Wine's CreateProcessInternalW traces each
// start on the thread that makes it, the handle list it is given, and the
// process it started:
//   0024:trace:process:CreateProcessInternalW app (null) cmdline L"msiexec.exe /norestart ..."
//   0024:trace:process:CreateProcessInternalW PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count 3.
//   0024:trace:process:CreateProcessInternalW started process pid 010c tid 0110
// Other processes' lines come in between, so a start's lines are those of
// its thread up to that thread's next start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace process_trace {

struct Start {
  std::size_t line;    // its "app ... cmdline ..." line in the trace, from 1
  std::string thread;  // what Wine writes before ":trace:", the thread's id
  // The program and the command line as CreateProcess was given them,
  // unescaped; none where it was given NULL.
  std::optional<std::string> application;
  std::optional<std::string> command_line;
  // Wine traces no more than about 290 characters of a string, and then
  // "...": the command line goes on past what the trace shows.
  bool cut_short = false;
  // The count of PROC_THREAD_ATTRIBUTE_HANDLE_LIST, where it was given one.
  std::optional<unsigned long> handle_list;
  std::string pid;  // of the process it started; empty where none was
  // Its thread traced a line after it (the process started, or its next
  // start): the trace does not end in the middle of it.
  bool finished = false;
};

// The starts in TEXT, a trace, in their order; throws std::runtime_error
// naming the line where a start's line is not as Wine writes it.
std::vector<Start> starts(const std::string &text);

}  // namespace process_trace
