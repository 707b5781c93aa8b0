// A stand-in for a program that uses the library: loads it by full path, calls the named
// exports in order, prints each answer on its own line and unloads it again.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY VersionCmp|AutoProCheck...\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  for (int i = 2; i < argc; ++i) {
    void* symbol = dlsym(library, argv[i]);
    if (!symbol) {
      std::fprintf(stderr, "no export %s\n", argv[i]);
      return 4;
    }
    if (std::strcmp(argv[i], "VersionCmp") == 0) {
      std::printf("%d\n", reinterpret_cast<std::int32_t (*)()>(symbol)());
    } else {
      const char* answer = reinterpret_cast<const char* (*)()>(symbol)();
      std::printf("%s\n", answer ? answer : "(null)");
    }
    std::fflush(stdout);
  }
  return dlclose(library) == 0 ? 0 : 5;
}
