// A stand-in for a Windows program that uses the library: loads "Upcheck.dll" by bare
// name as the main program does (so from its own folder first), or the DLL given with
// --library PATH, calls the named exports in order, prints each answer on its own line
// and unloads it again.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  const char* library = "Upcheck.dll";
  if (argc > 2 && std::strcmp(argv[1], "--library") == 0) {
    library = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--library PATH] VersionCmp|AutoProCheck...\n", argv[0]);
    return 2;
  }
  HMODULE module = LoadLibraryA(library);
  if (!module) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", library, GetLastError());
    return 3;
  }
  for (int i = first; i < argc; ++i) {
    const FARPROC symbol = GetProcAddress(module, argv[i]);
    if (!symbol) {
      std::fprintf(stderr, "no export %s\n", argv[i]);
      return 4;
    }
    if (std::strcmp(argv[i], "VersionCmp") == 0) {
      std::printf("%d\n", reinterpret_cast<std::int32_t (*)()>(reinterpret_cast<void (*)()>(symbol))());
    } else {
      const char* answer = reinterpret_cast<const char* (*)()>(reinterpret_cast<void (*)()>(symbol))();
      std::printf("%s\n", answer ? answer : "(null)");
    }
    std::fflush(stdout);
  }
  return FreeLibrary(module) ? 0 : 5;
}
