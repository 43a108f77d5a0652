#include "process_trace.h"

#include <checks.h>

#include <map>
#include <stdexcept>

namespace process_trace {
namespace {

const std::string channel = ":trace:process:CreateProcessInternalW ";

// Appends code point C to OUT as UTF-8 (Wine writes a UTF-16 unit; a
// surrogate half, which no path of these runs holds, comes out as itself).
void append_utf8(std::string &out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A string as Wine's debugstr_w writes it at AT in LINE, "(null)" or
// L"..." (with \\, \", \n, \r, \t, and \XXXX for any other character
// outside printable ASCII), and "..." after it where it is cut short; AT
// moves past it.  False where LINE holds no such string there.
bool read_string(const std::string &line, std::string::size_type &at, std::optional<std::string> &value,
                 bool &cut_short) {
  cut_short = false;
  if (line.compare(at, 6, "(null)") == 0) {
    value.reset();
    at += 6;
    return true;
  }
  if (line.compare(at, 2, "L\"") != 0)
    return false;
  std::string text;
  for (at += 2; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
      text += line[at];
      continue;
    }
    if (++at == line.size())
      return false;
    switch (line[at]) {
    case 'n': text += '\n'; break;
    case 'r': text += '\r'; break;
    case 't': text += '\t'; break;
    case '"': text += '"'; break;
    case '\\': text += '\\'; break;
    default:
      if (at + 4 > line.size() || !is_hex(line[at]) || !is_hex(line[at + 1]) || !is_hex(line[at + 2]) ||
          !is_hex(line[at + 3]))
        return false;
      append_utf8(text, std::stoul(line.substr(at, 4), nullptr, 16));
      at += 3;
    }
  }
  if (at == line.size())
    return false;
  ++at;
  if (line.compare(at, 3, "...") == 0) {
    cut_short = true;
    at += 3;
  }
  value = text;
  return true;
}

// The application and command line of a start's line (the text after
// "CreateProcessInternalW "), into START.
bool read_start(const std::string &text, Start &start) {
  std::string::size_type at = 0;
  bool application_cut = false;
  if (text.compare(0, 4, "app ") != 0)
    return false;
  at = 4;
  if (!read_string(text, at, start.application, application_cut) || text.compare(at, 9, " cmdline ") != 0)
    return false;
  at += 9;
  if (!read_string(text, at, start.command_line, start.cut_short))
    return false;
  start.cut_short = start.cut_short || application_cut;
  return at == text.size();
}

}  // namespace

std::vector<Start> starts(const std::string &text) {
  std::vector<Start> found;
  std::map<std::string, std::size_t> open;  // each thread's start that its lines go on
  const auto lines = checks::lines(text);
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string &line = lines[number - 1];
    const auto mark = line.find(channel);
    if (mark == std::string::npos || mark == 0)
      continue;
    const std::string thread = line.substr(0, mark);
    if (thread.find_first_of(" \t") != std::string::npos)
      continue;
    const std::string rest = line.substr(mark + channel.size());
    const auto before = open.find(thread);
    if (before != open.end())
      found[before->second].finished = true;
    if (rest.compare(0, 4, "app ") == 0) {
      Start start{number, thread, {}, {}, false, {}, {}, false};
      if (!read_start(rest, start))
        throw std::runtime_error("line " + std::to_string(number) +
                                 " is no start as Wine traces one (app L\"...\" cmdline L\"...\"): " + line);
      open[thread] = found.size();
      found.push_back(start);
      continue;
    }
    if (before == open.end())
      continue;
    Start &start = found[before->second];
    const std::string handles = "PROC_THREAD_ATTRIBUTE_HANDLE_LIST handle count ";
    const std::string started = "started process pid ";
    if (rest.compare(0, handles.size(), handles) == 0) {
      const std::string count = rest.substr(handles.size());
      if (count.empty() || count[0] < '0' || count[0] > '9')
        throw std::runtime_error("line " + std::to_string(number) + " gives no count of handles: " + line);
      start.handle_list = std::stoul(count);
    } else if (rest.compare(0, started.size(), started) == 0) {
      start.pid = rest.substr(started.size(), rest.find(' ', started.size()) - started.size());
      open.erase(before);
    }
  }
  return found;
}

}  // namespace process_trace
