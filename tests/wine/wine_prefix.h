// A throwaway Wine prefix for one installer test: a copy of the prefix of the
// kind that VDTUNREG_WINEARCH names ("win32", or "win64" for the exe under
// WoW64), which the wine.<kind>.prefix test boots.  Wine's own reg.exe, of the
// prefix's own bitness, seeds its registry and reads it back, as an installer
// of that bitness would write it.  Its wineserver ends with the prefix.
//
// Every failure of Wine or of its tools throws std::runtime_error, which
// GoogleTest reports as the test's failure, with the tool's own words.
#ifndef VDTUNREG_TESTS_WINE_PREFIX_H
#define VDTUNREG_TESTS_WINE_PREFIX_H

#include <filesystem>
#include <string>
#include <vector>

struct Outcome {
  int status;       // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error, Wine's own trace lines included
};

// The kind of Windows the tests run in, as ctest sets VDTUNREG_WINEARCH:
// "win32" or "win64".  Throws when it is neither.
const std::string &wine_arch();

class WinePrefix {
 public:
  WinePrefix();
  ~WinePrefix();
  WinePrefix(const WinePrefix &) = delete;
  WinePrefix &operator=(const WinePrefix &) = delete;

  // Creates each key under HKEY_CLASSES_ROOT, with the keys above it, each
  // holding a default value as a real registration's keys do.
  void add_keys(const std::vector<std::string> &paths);

  // Deletes each key under HKEY_CLASSES_ROOT with everything in it, as a
  // person would with reg delete /f.
  void delete_keys(const std::vector<std::string> &paths);

  // Runs a Windows command line in this prefix: a program started as a
  // 32-bit program is, or one of the prefix's own tools (msiexec, say) in
  // the prefix's own bitness, as Windows itself runs them.
  Outcome run_program(const std::vector<std::string> &command);
  Outcome run_system_tool(const std::vector<std::string> &command);

  // From now on, every program run here has Wine trace its calls to these
  // functions ("dll.function", separated by ";") to its standard error.
  void trace_calls(const std::string &functions);

  // The prefix's C: drive, on this host.
  std::filesystem::path drive_c() const;

  // Every key left under HKEY_CLASSES_ROOT at each of the roots, the roots
  // themselves included, as Wine's reg reports them.
  std::vector<std::string> keys_under(const std::vector<std::string> &roots);

 private:
  Outcome run(const std::vector<std::string> &argv);
  Outcome run_tool(const std::vector<std::string> &argv);
  void import(const std::string &reg_file_text);

  std::filesystem::path dir_;
  std::string system_loader_;  // the Wine loader of the prefix's own bitness, for its own tools
  bool traced_ = false;
};

// The path of a host file as a Windows program in a prefix sees it.
std::string windows_path(const std::filesystem::path &path);

#endif
