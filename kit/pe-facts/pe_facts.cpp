// vdtunreg-pe-facts.exe: reads an executable as Windows does and prints
// what the binary checks read of it from its bytes (pe_file.cmake), in the
// same lines: the headers and the import table as ImageHlp finds them, the
// version as Explorer reads it (GetFileVersionInfo, VerQueryValue), and the
// manifest as a resource (FindResource, RT_MANIFEST).  It also builds an
// activation context from the manifest, as the loader does at the
// process's start, and fails where that fails.
//
//   vdtunreg-pe-facts.exe <exe>            print the facts
//   vdtunreg-pe-facts.exe <exe> <facts>    compare them with a file of them
//
// Exit status: 0 when it read the file (and the facts are the file's), 1
// when they differ or the manifest makes no activation context, 2 when it
// cannot read the file.
#include <windows.h>
#include <imagehlp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Printable ASCII as it is, anything else as \uXXXX: as pe_file.cmake writes
// text.
std::string printable(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

std::string printable(const char *text, size_t limit) {
  std::wstring wide;
  for (size_t i = 0; i < limit && text[i]; ++i)
    wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  return printable(wide);
}

std::string hex(unsigned long value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*lx", digits, value);
  return text;
}

std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The headers, the sections and the imports, as ImageHlp finds them in a
// read-only view of the file: nothing can write to it.
bool headers_and_imports(const std::wstring &path, std::vector<std::string> &facts) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE mapping = file == INVALID_HANDLE_VALUE ? nullptr
                                                : CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  void *base = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  const IMAGE_NT_HEADERS32 *nt = base ? ImageNtHeader(base) : nullptr;
  bool read = nt && nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  if (!read) {
    std::fprintf(stderr, "cannot read it as a PE32 image: error %lu\n", GetLastError());
  } else {
    facts.push_back("machine " + hex(nt->FileHeader.Machine, 4));
    facts.push_back("characteristics " + hex(nt->FileHeader.Characteristics, 4));
    facts.push_back("magic " + hex(nt->OptionalHeader.Magic, 4));
    facts.push_back("subsystem " + std::to_string(nt->OptionalHeader.Subsystem));
    facts.push_back("dll-characteristics " + hex(nt->OptionalHeader.DllCharacteristics, 4));
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i)
      facts.push_back("section " +
                      printable(reinterpret_cast<const char *>(sections[i].Name), IMAGE_SIZEOF_SHORT_NAME) + " " +
                      hex(sections[i].Characteristics, 8));

    std::vector<std::string> imports;
    ULONG size = 0;
    auto *descriptor = static_cast<const IMAGE_IMPORT_DESCRIPTOR *>(
        ImageDirectoryEntryToData(base, FALSE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size));
    auto at = [&](DWORD rva) {
      return ImageRvaToVa(const_cast<IMAGE_NT_HEADERS32 *>(nt), base, rva, nullptr);
    };
    for (; descriptor && descriptor->Name; ++descriptor) {
      auto *dll = static_cast<const char *>(at(descriptor->Name));
      DWORD lookup = descriptor->OriginalFirstThunk ? descriptor->OriginalFirstThunk : descriptor->FirstThunk;
      auto *thunk = static_cast<const IMAGE_THUNK_DATA32 *>(at(lookup));
      if (!dll || !thunk)
        break;
      const std::string name = lower(dll);
      for (; thunk->u1.AddressOfData; ++thunk) {
        if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) {
          imports.push_back(name + "!#" + std::to_string(IMAGE_ORDINAL32(thunk->u1.Ordinal)));
        } else {
          auto *by_name = static_cast<const IMAGE_IMPORT_BY_NAME *>(at(thunk->u1.AddressOfData));
          imports.push_back(name + "!" + (by_name ? reinterpret_cast<const char *>(by_name->Name) : "?"));
        }
      }
    }
    std::sort(imports.begin(), imports.end());
    for (const auto &import : imports)
      facts.push_back("import " + import);
  }
  if (base)
    UnmapViewOfFile(base);
  if (mapping)
    CloseHandle(mapping);
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  return read;
}

// The version resource, as Explorer's Details tab reads it.
void version(const std::wstring &path, std::vector<std::string> &facts) {
  static const wchar_t *const names[] = {L"FileDescription", L"FileVersion",      L"InternalName", L"LegalCopyright",
                                         L"OriginalFilename", L"ProductName",     L"ProductVersion"};
  std::string file, product, translation;
  std::vector<std::string> strings(sizeof names / sizeof *names);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<BYTE> block(size);
  if (size && GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
    void *value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
      auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
      auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
               "." + std::to_string(LOWORD(low));
      };
      file = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
      product = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
      auto *pair = static_cast<const WORD *>(value);
      char text[16];
      std::snprintf(text, sizeof text, "%04x %04x", pair[0], pair[1]);
      translation = text;
      for (size_t i = 0; i < strings.size(); ++i) {
        wchar_t query[64];
        swprintf(query, sizeof query / sizeof *query, L"\\StringFileInfo\\%04x%04x\\%ls", pair[0], pair[1], names[i]);
        if (VerQueryValueW(block.data(), query, &value, &length) && length > 0)
          strings[i] = printable(std::wstring(static_cast<const wchar_t *>(value)));
      }
    }
  }
  facts.push_back("version file " + file);
  facts.push_back("version product " + product);
  facts.push_back("version translation " + translation);
  for (size_t i = 0; i < strings.size(); ++i)
    facts.push_back("version " + printable(names[i]) + " " + strings[i]);
}

BOOL CALLBACK manifest_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  auto *list = reinterpret_cast<std::vector<std::wstring> *>(names);
  list->push_back(IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name));
  return TRUE;
}

// The names of the RT_MANIFEST resources and the first one's bytes, in
// lines of 64 bytes of hex; whether the loader's activation context can be
// made from RT_MANIFEST 1 goes into ACTIVATES.
void manifest(const std::wstring &path, std::vector<std::string> &facts, bool &activates, DWORD &error) {
  activates = false;
  error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module)
    return;
  std::vector<std::wstring> names;
  EnumResourceNamesW(module, RT_MANIFEST, manifest_name, reinterpret_cast<LONG_PTR>(&names));
  for (const auto &name : names)
    facts.push_back("manifest-id " + printable(name));
  if (!names.empty()) {
    LPCWSTR first = names[0].find_first_not_of(L"0123456789") == std::wstring::npos
                        ? MAKEINTRESOURCEW(std::stoul(names[0]))
                        : names[0].c_str();
    HRSRC found = FindResourceW(module, first, RT_MANIFEST);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    auto *bytes = static_cast<const unsigned char *>(loaded ? LockResource(loaded) : nullptr);
    DWORD size = found ? SizeofResource(module, found) : 0;
    for (DWORD at = 0; bytes && at < size; at += 64) {
      std::string line = "manifest ";
      for (DWORD i = at; i < size && i < at + 64; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        line += two;
      }
      facts.push_back(line);
    }
  }
  FreeLibrary(module);

  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path.c_str();
  context.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
  HANDLE handle = CreateActCtxW(&context);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    activates = true;
    ReleaseActCtx(handle);
  }
}

std::vector<std::string> lines_of(const std::wstring &path, bool &read) {
  std::vector<std::string> lines;
  read = false;
  FILE *file = _wfopen(path.c_str(), L"rb");
  if (!file)
    return lines;
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty())
    lines.push_back(line);
  std::fclose(file);
  read = true;
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vdtunreg-pe-facts.exe <exe> [<facts file to compare with>]\n");
    return 2;
  }
  const std::wstring path = argv[1];
  std::vector<std::string> facts;
  if (!headers_and_imports(path, facts))
    return 2;
  version(path, facts);
  bool activates = false;
  DWORD error = 0;
  manifest(path, facts, activates, error);

  int status = 0;
  if (argc == 2) {
    for (const auto &fact : facts)
      std::printf("%s\n", fact.c_str());
  } else {
    bool read = false;
    const std::vector<std::string> expected = lines_of(argv[2], read);
    if (!read) {
      std::fprintf(stderr, "cannot read %ls\n", argv[2]);
      return 2;
    }
    // Every line that one reader has and the other has not, in order.
    for (size_t i = 0; i < std::max(facts.size(), expected.size()); ++i) {
      const std::string found = i < facts.size() ? facts[i] : "(nothing)";
      const std::string wanted = i < expected.size() ? expected[i] : "(nothing)";
      if (found != wanted) {
        std::printf("line %u: Windows reads \"%s\", the file says \"%s\"\n", static_cast<unsigned>(i + 1),
                    found.c_str(), wanted.c_str());
        status = 1;
      }
    }
    if (status == 0)
      std::printf("%ls: the %u facts in %ls are what Windows reads\n", argv[1], static_cast<unsigned>(facts.size()),
                  argv[2]);
  }
  if (!activates) {
    std::printf("%ls: its manifest (RT_MANIFEST 1) makes no activation context: error %lu\n", argv[1], error);
    status = 1;
  }
  return status;
}
