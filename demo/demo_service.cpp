// velocore_demo_service: serves the demo pages until SIGINT or SIGTERM.
#include "demo_site.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#ifndef DEMO_PAGES_DIR
// Used when the build defines no DEMO_PAGES_DIR; being relative, it resolves against the working
// directory at run time, since templates are opened as pagesDir / name.
#define DEMO_PAGES_DIR "pages"
#endif

namespace {

// Printed to stderr both for --help, which exits 0, and after any argument error, which exits 2.
void Usage() {
  std::cerr <<
      "usage: velocore_demo_service [options]\n"
      "  --port N           service port (0: any free port; default 8460)\n"
      "  --maker-port N     stand-in maker site (default service port + 1; -1: none)\n"
      "  --portal-port N    stand-in portal (default service port + 2; -1: none)\n"
      "  --service-host H   host the program was built with (default 127.0.0.1:PORT)\n"
      "  --maker-host H, --portal-host H   likewise\n"
      "  --pages DIR        page templates (default: the source tree's demo/pages)\n"
      "  --proname NAME     update manifest's PRONAME (default velocore)\n"
      "  --version V        update manifest's Version (default 1.0.0)\n"
      "  --autoupstat V     update manifest's AUTOUPSTAT (default FALSE)\n"
      "  --bid-doc PATH, --suc-doc PATH   local documents for open_bidview/open_sucview\n"
      "  --log FILE         append every request to FILE\n"
      "  --home PATH        answer \"/\" with a redirect to PATH (unattended checks)\n"
      "  --ready-file FILE  write the bound ports to FILE once listening\n";
}

// Parses base 10 and accepts -1 through 65535, so the maker and portal options can switch a site
// off with -1. An empty text, trailing characters as in "80x", or an out-of-range value throws; an
// overflowing number clamps to LONG_MAX and fails the range check too.
int ToPort(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < -1 || value > 65535) {
    throw std::runtime_error("not a port: " + text);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  demo::SiteConfig config;
  config.pagesDir = DEMO_PAGES_DIR;
  config.servicePort = 8460;
  // ToPort never yields -2, so this marker cannot collide with any value given on the command
  // line.
  int makerPort = -2, portalPort = -2;  // -2: follow the service port
  std::string readyFile;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string option = argv[i];
      if (option == "--help" || option == "-h") {
        Usage();
        return 0;
      }
      // Every option except --help takes exactly one value, consumed by the ++i below, so a
      // trailing "--port" fails here instead of reading past argv.
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + option);
      const std::string value = argv[++i];
      if (option == "--port") config.servicePort = ToPort(value);
      else if (option == "--maker-port") makerPort = ToPort(value);
      else if (option == "--portal-port") portalPort = ToPort(value);
      else if (option == "--service-host") config.serviceHost = value;
      else if (option == "--maker-host") config.makerHost = value;
      else if (option == "--portal-host") config.portalHost = value;
      else if (option == "--pages") config.pagesDir = value;
      else if (option == "--proname") config.proName = value;
      else if (option == "--version") config.version = value;
      else if (option == "--autoupstat") config.autoUpStat = value;
      else if (option == "--bid-doc") config.bidDocument = value;
      else if (option == "--suc-doc") config.sucDocument = value;
      else if (option == "--log") config.logFile = value;
      else if (option == "--home") config.home = value;
      else if (option == "--ready-file") readyFile = value;
      else throw std::runtime_error("unknown option " + option);
    }
    // ToPort accepts -1 for every port option, but the service itself must listen; 0 still passes
    // and means any free port.
    if (config.servicePort < 0) throw std::runtime_error("the service needs a port");
    // The "/" handler hands this text unchanged to set_redirect, so it must be a path on the
    // service such as "/bridge".
    if (!config.home.empty() && config.home[0] != '/') {
      throw std::runtime_error("--home takes a path on the service, beginning with /");
    }
    // An explicit value wins, including -1 (off) and 0 (any port). Otherwise --port 9000 gives
    // maker 9001 and portal 9002, while --port 0 gives 0 to both, so they also pick free ports
    // instead of asking for ports 1 and 2.
    const auto follow = [&](int given, int offset) {
      if (given != -2) return given;
      return config.servicePort == 0 ? 0 : config.servicePort + offset;
    };
    config.makerPort = follow(makerPort, 1);
    config.portalPort = follow(portalPort, 2);
  } catch (const std::exception& e) {
    std::cerr << "velocore_demo_service: " << e.what() << "\n";
    Usage();
    return 2;
  }

  // Block the stop signals before any thread starts so only sigwait below sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the creating thread's mask, and demo::Site starts its listener threads inside
  // its constructor, so this call has to come before the Site is built.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    // Throws std::runtime_error when a port cannot be bound; leaving this try block destroys site,
    // which stops and joins its listener threads.
    demo::Site site(config);
    // ServicePort reports the bound port, so with --port 0 the printed number is the one actually
    // chosen; a site that was not started reports -1 and is left out.
    std::cout << "velocore_demo_service: service http://" << config.bindAddress << ":"
              << site.ServicePort();
    if (site.MakerPort() >= 0) std::cout << ", maker site :" << site.MakerPort();
    if (site.PortalPort() >= 0) std::cout << ", portal :" << site.PortalPort();
    std::cout << std::endl;
    if (!readyFile.empty()) {
      // Written under another name and renamed, so a reader never sees half of it.
      const std::string partial = readyFile + ".part";
      // A site that was not started is written as -1, e.g. "service=8460", "maker=8461",
      // "portal=-1" on three lines.
      std::ofstream(partial) << "service=" << site.ServicePort() << "\nmaker=" << site.MakerPort()
                             << "\nportal=" << site.PortalPort() << "\n";
      // rename replaces a ready file left by an earlier run in one step.
      std::rename(partial.c_str(), readyFile.c_str());
    }
    int received = 0;
    // Returns once SIGINT or SIGTERM is pending; site is then destroyed at the end of the try
    // block before main returns 0.
    sigwait(&stopSignals, &received);
  } catch (const std::exception& e) {
    std::cerr << "velocore_demo_service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
