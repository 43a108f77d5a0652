#include "conformance.h"

#include <regex>
#include <sstream>

namespace conformance {

namespace {

// Undoes the C-style escapes that Wine's trace puts in a string argument.
std::string unescaped(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char c = text[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x':
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: out += c; break;
    }
  }
  return out;
}

// The RegDeleteKeyA calls in a piece of relay trace, in order, with their
// results.
std::vector<Call> deletions(const std::string &trace, std::string *error) {
  // One line for the call and one for its return, each led by the thread:
  //   0024:Call advapi32.RegDeleteKeyA(80000000,00404044 ".vdt") ret=0040266b
  //   0024:Ret  advapi32.RegDeleteKeyA() retval=00000002 ret=0040266b
  static const std::regex call(
      R"re(^([0-9a-f]{4}):Call advapi32\.RegDeleteKeyA\(([0-9a-f]{8}),[0-9a-f]{8} "(.*)"\) ret=[0-9a-f]{8}\r?$)re");
  static const std::regex ret(
      R"re(^([0-9a-f]{4}):Ret  advapi32\.RegDeleteKeyA\(\) retval=([0-9a-f]{8}) ret=[0-9a-f]{8}\r?$)re");

  std::vector<Call> calls;
  std::string thread;
  bool awaiting_return = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("RegDeleteKeyA") == std::string::npos || line.find(":trace:relay:") != std::string::npos)
      continue;
    std::smatch m;
    if (!awaiting_return && std::regex_match(line, m, call)) {
      if (m[2] != "80000000") {
        *error = "RegDeleteKeyA on root " + m[2].str() + ", not HKEY_CLASSES_ROOT: " + line;
        return calls;
      }
      calls.push_back({unescaped(m[3]), 0});
      awaiting_return = true;
    } else if (awaiting_return && std::regex_match(line, m, ret)) {
      calls.back().result = std::stol(m[2], nullptr, 16);
      awaiting_return = false;
    } else {
      *error = "unexpected line in the relay trace: " + line;
      return calls;
    }
    if (thread.empty()) {
      thread = m[1];
    } else if (m[1] != thread) {
      *error = "RegDeleteKeyA from threads " + thread + " and " + m[1].str();
      return calls;
    }
  }
  if (awaiting_return)
    *error = "RegDeleteKeyA(\"" + calls.back().path + "\") never returned";
  return calls;
}

}  // namespace

Trace::Trace(const std::wstring &path)
    : file_(path.empty() ? INVALID_HANDLE_VALUE
                         : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr)) {
  if (open())
    SetFilePointer(file_, 0, nullptr, FILE_END);  // what came before this program is not its runs'
}

Trace::~Trace() {
  if (open())
    CloseHandle(file_);
}

std::string Trace::text_since_last() {
  std::string text;
  char buffer[4096];
  DWORD got;
  while (ReadFile(file_, buffer, sizeof buffer, &got, nullptr) && got)
    text.append(buffer, got);
  return text;
}

std::vector<Call> Trace::calls_since_last(std::string *error) {
  error->clear();
  return deletions(text_since_last(), error);
}

}  // namespace conformance
