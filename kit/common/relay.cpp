#include "conformance.h"

#include <cctype>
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

// Whether TEXT, from AT, is COUNT lower-case hex digits; AT moves past them.
bool hex_digits(const std::string &text, std::size_t &at, std::size_t count) {
  if (text.size() < at + count)
    return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f'))
      return false;
  at += count;
  return true;
}

// Whether TEXT, from AT, begins with WORDS; AT moves past them.
bool literal(const std::string &text, std::size_t &at, const std::string &words) {
  if (text.compare(at, words.size(), words) != 0)
    return false;
  at += words.size();
  return true;
}

// Whether TEXT from AT is " ret=" and eight hex digits, and then its end
// (a carriage return allowed).
bool ends_with_return_address(const std::string &text, std::size_t at) {
  return literal(text, at, " ret=") && hex_digits(text, at, 8) &&
         (at == text.size() || (at + 1 == text.size() && text[at] == '\r'));
}

// One line for the call and one for its return, each led by the thread:
//   0024:Call advapi32.RegDeleteKeyA(80000000,00404044 ".vdt") ret=0040266b
//   0024:Ret  advapi32.RegDeleteKeyA() retval=00000002 ret=0040266b
// Each gives its thread; the call its root and its (escaped) path, the
// return its value.
bool parse_call(const std::string &line, std::string &thread, std::string &root, std::string &path) {
  std::size_t at = 0;
  if (!hex_digits(line, at, 4))
    return false;
  thread = line.substr(0, 4);
  if (!literal(line, at, ":Call advapi32.RegDeleteKeyA("))
    return false;
  const std::size_t root_at = at;
  if (!hex_digits(line, at, 8) || !literal(line, at, ","))
    return false;
  root = line.substr(root_at, 8);
  if (!hex_digits(line, at, 8) || !literal(line, at, " \""))
    return false;
  // The path runs to the line's last quote and parenthesis, as it may
  // hold either itself.
  const std::size_t close = line.rfind("\")");
  if (close == std::string::npos || close < at)
    return false;
  path = line.substr(at, close - at);
  return ends_with_return_address(line, close + 2);
}

bool parse_return(const std::string &line, std::string &thread, std::string &value) {
  std::size_t at = 0;
  if (!hex_digits(line, at, 4))
    return false;
  thread = line.substr(0, 4);
  if (!literal(line, at, ":Ret  advapi32.RegDeleteKeyA() retval="))
    return false;
  const std::size_t value_at = at;
  if (!hex_digits(line, at, 8))
    return false;
  value = line.substr(value_at, 8);
  return ends_with_return_address(line, at);
}

// The RegDeleteKeyA calls in a piece of relay trace, in order, with their
// results.
std::vector<Call> deletions(const std::string &trace, std::string *error) {
  std::vector<Call> calls;
  std::string thread;
  bool awaiting_return = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("RegDeleteKeyA") == std::string::npos || line.find(":trace:relay:") != std::string::npos)
      continue;
    std::string its_thread, root, path, value;
    if (!awaiting_return && parse_call(line, its_thread, root, path)) {
      if (root != "80000000") {
        *error = "RegDeleteKeyA on root " + root + ", not HKEY_CLASSES_ROOT: " + line;
        return calls;
      }
      calls.push_back({unescaped(path), 0});
      awaiting_return = true;
    } else if (awaiting_return && parse_return(line, its_thread, value)) {
      calls.back().result = std::stol(value, nullptr, 16);
      awaiting_return = false;
    } else {
      *error = "unexpected line in the relay trace: " + line;
      return calls;
    }
    if (thread.empty()) {
      thread = its_thread;
    } else if (its_thread != thread) {
      *error = "RegDeleteKeyA from threads " + thread + " and " + its_thread;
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
