// Prints how long VersionCmp takes against a local server (median of many calls), and
// the throughput of AutoProCheck's updater fetch against curl on a large file, both on
// 127.0.0.1. Not a test: it asserts nothing.
//
//   upcheck_bench [calls=200] [megabytes=200]
//
// The library takes its files from the folder of the program that loaded it, so the
// measuring half runs as a copy of this program inside a temporary program folder.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "support.h"

namespace {

using namespace upcheck::testing;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs inside the program folder: times the exports in this process.
int Measure(int calls, int fetches) {
  void* library = dlopen(UPCHECK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::cerr << dlerror() << "\n";
    return 1;
  }
  auto versionCmp = reinterpret_cast<std::int32_t (*)()>(dlsym(library, "VersionCmp"));
  auto autoProCheck = reinterpret_cast<const char* (*)()>(dlsym(library, "AutoProCheck"));
  std::vector<double> times;
  for (int i = 0; i < calls; ++i) {
    const auto start = Clock::now();
    const std::int32_t answer = versionCmp();
    times.push_back(Seconds(Clock::now() - start));
    if (answer != 200) std::cerr << "VersionCmp answered " << answer << "\n";
  }
  std::cout << "versioncmp " << Median(times) << "\n";
  times.clear();
  for (int i = 0; i < fetches; ++i) {
    const auto start = Clock::now();
    const std::string answer = autoProCheck();
    times.push_back(Seconds(Clock::now() - start));
    if (answer != "TRUE") std::cerr << "AutoProCheck answered " << answer << "\n";
  }
  std::cout << "fetch " << Median(times) << "\n";
  dlclose(library);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") {
    return Measure(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
  const std::size_t size = megabytes << 20;
  const int fetches = 5;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);

  LocalServer server;
  server.Serve("/AppUpgrade/P/upgrade.xml", 200,
               "<ROOT><Version>1.0</Version><AUTOUPSTAT>TRUE</AUTOUPSTAT></ROOT>");
  // The large file is generated block by block as it is sent.
  server.Handle("/AppUpgrade/P/Renovex.exe", [size](const httplib::Request&,
                                                    httplib::Response& response) {
    response.set_content_provider(
        size, "application/octet-stream", [](size_t offset, size_t length, httplib::DataSink& sink) {
          static const std::string block = [] {
            std::string b(1 << 20, '\0');
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + 7);
            return b;
          }();
          const std::size_t at = offset % block.size();
          return sink.write(block.data() + at, std::min(length, block.size() - at));
        });
  });

  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  const ProgramFolder folder(self, UPCHECK_LIBRARY);
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  const std::string copy = (folder / "upcheck_host").string();  // the copied program
  const std::string command = Quote(copy) + " --measure " + std::to_string(calls) + " " +
                              std::to_string(fetches);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 1;
  double versionCmp = 0, fetch = 0;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::sscanf(line, "versioncmp %lf", &versionCmp);
    std::sscanf(line, "fetch %lf", &fetch);
  }
  if (pclose(pipe) != 0 || fetch <= 0) {
    std::cerr << "measuring failed\n";
    return 1;
  }

  std::vector<double> curlTimes;
  const std::string target = (folder / "curl.out").string();
  for (int i = 0; i < fetches; ++i) {
    const auto start = Clock::now();
    const int status = std::system(("curl -sf -o " + Quote(target) + " " + server.Url() +
                                    "/AppUpgrade/P/Renovex.exe").c_str());
    curlTimes.push_back(Seconds(Clock::now() - start));
    if (status != 0) {
      std::cerr << "curl failed\n";
      return 1;
    }
  }
  const double curlTime = Median(curlTimes);
  const double mb = static_cast<double>(size) / (1 << 20);
  std::cout << "VersionCmp against 127.0.0.1: median " << versionCmp * 1e3 << " ms of " << calls
            << " calls\n"
            << "updater fetch, " << megabytes << " MiB on 127.0.0.1 (median of " << fetches
            << "): AutoProCheck " << mb / fetch << " MiB/s, curl " << mb / curlTime
            << " MiB/s, ratio " << curlTime / fetch << "\n";
  return 0;
}
