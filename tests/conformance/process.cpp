#include "conformance.h"

#include <cwctype>

namespace conformance {

namespace {

// How long one run may take before it counts as hung and is ended.
const DWORD RunLimitMs = 30000;

// Reads a pipe to its end on a thread of its own, so that a program that
// writes more than a pipe holds is not stopped by it.
struct Reader {
  HANDLE pipe = nullptr;
  HANDLE thread = nullptr;
  std::string data;

  static DWORD WINAPI drain(void *self) {
    auto *reader = static_cast<Reader *>(self);
    char buffer[4096];
    DWORD got;
    while (ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) && got)
      reader->data.append(buffer, got);
    return 0;
  }
};

struct Started {
  PROCESS_INFORMATION process = {};
  Reader out, err;
  std::wstring cwd;
  std::string failure;
};

std::wstring new_empty_directory() {
  static unsigned count;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    std::wstring dir = std::wstring(temp) + L"vdtunreg-conformance-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(++count);
    if (CreateDirectoryW(dir.c_str(), nullptr))
      return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return L"";
  }
}

// What a directory holds, and then the directory gone with all of it.
std::vector<std::string> take_entries(const std::wstring &dir, const std::string &prefix = "") {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring path = dir + L"\\" + name;
      names.push_back(prefix + narrow(name));
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (auto &inner : take_entries(path, prefix + narrow(name) + "\\"))
          names.push_back(inner);
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(dir.c_str());
  return names;
}

// This process's environment, with Wine asked for a relay trace.
std::vector<wchar_t> traced_environment() {
  std::vector<wchar_t> block;
  wchar_t *strings = GetEnvironmentStringsW();
  for (const wchar_t *entry = strings; *entry; entry += wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"WINEDEBUG=", 10) != 0)
      block.insert(block.end(), entry, entry + wcslen(entry) + 1);
  }
  FreeEnvironmentStringsW(strings);
  static const wchar_t relay[] = L"WINEDEBUG=-all,+relay";
  block.insert(block.end(), relay, relay + sizeof relay / sizeof relay[0]);
  block.push_back(L'\0');
  return block;
}

bool output_pipe(Reader &reader, HANDLE *write_end) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&reader.pipe, write_end, &inherit, 0))
    return false;
  SetHandleInformation(reader.pipe, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Starts the program into STARTED, which its reader threads then write to.
void start(Started &started, const std::wstring &program, std::wstring command_line, wchar_t *environment) {
  started.cwd = new_empty_directory();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
  HANDLE out = nullptr, err = nullptr;
  if (started.cwd.empty() || in == INVALID_HANDLE_VALUE || !output_pipe(started.out, &out) ||
      !output_pipe(started.err, &err)) {
    started.failure = "cannot make its working directory, NUL input or pipes: error " + std::to_string(GetLastError());
  } else {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        environment ? CREATE_UNICODE_ENVIRONMENT : 0, environment, started.cwd.c_str(), &startup,
                        &started.process))
      started.failure = "cannot be started: error " + std::to_string(GetLastError());
  }
  // Only the program holds the write ends now, so the pipes end with it.
  for (HANDLE handle : {in, out, err})
    if (handle && handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  for (Reader *reader : {&started.out, &started.err})
    if (reader->pipe)
      reader->thread = CreateThread(nullptr, 0, Reader::drain, reader, 0, nullptr);
}

Run finish(Started &started, DWORD deadline) {
  Run run;
  run.failure = started.failure;
  if (started.process.hProcess) {
    const HANDLE waits[] = {started.process.hProcess, interrupted};
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, left);
    if (woke != WAIT_OBJECT_0) {
      TerminateProcess(started.process.hProcess, 1);
      WaitForSingleObject(started.process.hProcess, INFINITE);
      run.failure = woke == WAIT_OBJECT_0 + 1 ? "interrupted, and ended"
                                              : "still running after " + std::to_string(RunLimitMs / 1000) +
                                                    " s, and ended";
    }
    GetExitCodeProcess(started.process.hProcess, &run.exit_code);
    CloseHandle(started.process.hThread);
    CloseHandle(started.process.hProcess);
  }
  for (Reader *reader : {&started.out, &started.err}) {
    if (reader->thread) {
      // A process that the program started and left running may hold the
      // pipe open; what it wrote by now is what counts.
      if (WaitForSingleObject(reader->thread, 5000) != WAIT_OBJECT_0) {
        CancelSynchronousIo(reader->thread);
        WaitForSingleObject(reader->thread, INFINITE);
      }
      CloseHandle(reader->thread);
    }
    if (reader->pipe)
      CloseHandle(reader->pipe);
  }
  run.out = started.out.data;
  run.err = started.err.data;
  if (!started.cwd.empty())
    run.files_left = take_entries(started.cwd);
  return run;
}

}  // namespace

std::vector<Run> run_together(const std::wstring &program, const std::vector<std::wstring> &command_lines,
                              bool traced) {
  std::vector<wchar_t> environment;
  if (traced)
    environment = traced_environment();
  std::vector<Started> started(command_lines.size());
  for (std::size_t i = 0; i < command_lines.size(); ++i)
    start(started[i], program, command_lines[i], traced ? environment.data() : nullptr);
  const DWORD deadline = GetTickCount() + RunLimitMs;
  std::vector<Run> runs;
  for (auto &each : started)
    runs.push_back(finish(each, deadline));
  return runs;
}

}  // namespace conformance
