// Start-up benchmark: the program (its end-to-end variant, service host 127.0.0.1:8470)
// against Debian's Chromium as `chromium --app=URL`, on the same local page. For each run:
// the time from process start until the page's load event has reached our server, and the
// peak of the summed RSS of the process and all its descendants (sampled every 20 ms from
// /proc, from the start until a settle time after the load; the summed PSS beside it, which
// counts a page shared by several processes once). Rounds alternate the two.
//
// Run it inside the isolated runner (private loopback, own X display):
//   velocore/tests/support/run_isolated.sh build/velocore/bench/velocore_startup_bench [rounds]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#ifndef BENCH_PROGRAM
// With an empty default, main refuses to run unless --program names an existing file.
#define BENCH_PROGRAM ""
#endif
#ifndef BENCH_UPCHECK
// Like BENCH_PROGRAM: empty means --upcheck must be given.
#define BENCH_UPCHECK ""
#endif
#ifndef BENCH_ISOLATED
// Only printed in the usage text.
#define BENCH_ISOLATED "velocore/tests/support/run_isolated.sh"
#endif

// Also used in the page URL and in the Server address of the upgrade.xml written beside the
// program.
constexpr int kPort = 8470;  // the end-to-end variant's service host

// A 60-row table plus a script that fetches /loaded on the load event; that request's arrival ends
// the start-up time.
std::string Page() {
  std::string rows;
  for (int i = 1; i <= 60; ++i) {
    // For i = 1 the row reads 20261215001-00 and 1037 (1000 + 37).
    rows += "<tr><td>2026" + std::to_string(1215000 + i) + "-00</td><td>데모 시설공사 " +
            std::to_string(i) + "</td><td>" + std::to_string(1000 + i * 37) +
            "만원</td><td>개찰 완료</td></tr>\n";
  }
  return "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
         "<title>파비온 분석프로그램</title><style>body{font-family:NanumGothic,sans-serif;"
         "margin:24px}table{border-collapse:collapse}td{padding:3px 8px;border-bottom:1px solid "
         "#ddd}</style></head><body><h1>입찰 분석 — 시작 페이지</h1><table>" +
         rows +
         "</table><script>window.addEventListener('load',function(){"
         "fetch('/loaded',{cache:'no-store'});});</script></body></html>";
}

// The bench's own service: the page, the update manifest, and the load beacon.
class Service {
 public:
  // Registers the routes, binds, starts the listener thread, then spins until is_running, so no
  // Launch starts before the server accepts.
  Service() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Page(), "text/html; charset=utf-8");
    });
    server_.Get("/AppUpgrade/bench/upgrade.xml", [](const httplib::Request&,
                                                    httplib::Response& response) {
      // Reports version 1.0, the same version written into the program folder's upgrade.xml.
      response.set_content("<ROOT><Version>1.0</Version></ROOT>", "application/xml");
    });
    server_.Get("/loaded", [this](const httplib::Request&, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        // Only the first beacon after a Reset counts; later ones leave the time unchanged.
        if (!loadedAt_) loadedAt_ = Clock::now();
      }
      // Wakes WaitLoaded after the lock is released.
      changed_.notify_all();
      response.status = 204;
    });
    // The exception reaches main's handler, which prints usage and returns 2.
    if (!server_.bind_to_port("127.0.0.1", kPort)) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(kPort));
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Service() {
    server_.stop();
    thread_.join();
  }
  // Called at the start of each Launch, so a beacon from the previous run is not counted.
  void Reset() {
    std::lock_guard lock(mutex_);
    loadedAt_.reset();
  }
  // Returns the load time, or nothing once limit passes or the child has exited. The 50 ms wait
  // slices let it check the child between wake-ups.
  std::optional<Clock::time_point> WaitLoaded(std::chrono::seconds limit, pid_t child) {
    const auto until = Clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (!loadedAt_ && Clock::now() < until) {
      changed_.wait_for(lock, std::chrono::milliseconds(50));
      // WNOWAIT leaves the child unreaped, so Launch can still read its status and reap it.
      siginfo_t info{};  // ended before loading? (looked at, not reaped)
      if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == child) {
        break;
      }
    }
    return loadedAt_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> loadedAt_;
};

// Every process whose chain of parents leads to root, with root itself.
std::set<pid_t> Tree(pid_t root) {
  // Parent-to-child map built from every /proc/<pid>/stat.
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only all-digit entries in /proc are processes.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // The command name sits in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last ')'; +2 skips ") ".
    const size_t close = text.rfind(')');
    // A process that vanished mid-scan yields empty text and is skipped here.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    // For "1234 (a b) S 1 ..." this reads state 'S' and parent 1.
    rest >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  // Depth-first walk; insert().second keeps a pid from being visited twice.
  std::set<pid_t> tree = {root};
  std::vector<pid_t> open = {root};
  while (!open.empty()) {
    const pid_t pid = open.back();
    open.pop_back();
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      if (tree.insert(it->second).second) open.push_back(it->second);
    }
  }
  return tree;
}

struct Memory {
  long long rss = 0;  // summed resident sizes: pages shared between processes count each time
  long long pss = 0;  // summed proportional sizes: each shared page split among its users
};

// A process that is gone or unreadable gives an empty stream and adds nothing.
Memory TreeMemory(const std::set<pid_t>& tree) {
  Memory total;
  for (const pid_t pid : tree) {
    // A heading line with the address range, then lines "Name:   value kB".
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      std::istringstream fields(line);
      std::string key;
      long long kib = 0;
      // Lines whose second field is not a number, such as the heading, are skipped; kB values
      // become bytes via *1024.
      if (!(fields >> key >> kib)) continue;
      if (key == "Rss:") total.rss += kib * 1024;
      if (key == "Pss:") total.pss += kib * 1024;
    }
  }
  return total;
}

// ok means the beacon arrived; note explains a failure; processes is the largest tree size
// sampled.
struct Run {
  bool ok = false;
  double startMs = 0;
  double peakMiB = 0;
  double peakPssMiB = 0;
  int processes = 0;
  std::string note;
};

// Forks and execs argv with extra environment and output to a file. The parent samples the tree's
// memory every 20 ms until load plus settle, then ends the whole tree.
Run Launch(Service& service, const std::vector<std::string>& argv,
           const std::map<std::string, std::string>& environment, std::chrono::milliseconds settle,
           const fs::path& output) {
  service.Reset();
  Run run;
  // The clock starts before fork, so fork and exec count toward start-up.
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    run.note = "fork failed";
    return run;
  }
  // The process group is set on both sides of the fork, so kill(-child) reaches the group
  // whichever side runs first.
  if (child == 0) {
    ::setpgid(0, 0);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    // The programs' own chatter goes to a file, kept for a run that fails.
    if (FILE* log = std::fopen(output.c_str(), "w")) {
      ::dup2(::fileno(log), STDOUT_FILENO);
      ::dup2(::fileno(log), STDERR_FILENO);
    }
    // The argv strings outlive execvp, which searches PATH for a bare name such as chromium.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // 127 when exec fails; _Exit avoids running the parent's copied destructors and atexit
    // handlers.
    std::_Exit(127);
  }
  ::setpgid(child, child);

  // Shared with the sampler thread. Only that thread writes the peaks, so load-then-store never
  // loses a larger value.
  std::atomic<bool> sampling = true;
  std::atomic<long long> peak = 0, peakPss = 0;
  std::atomic<int> mostProcesses = 0;
  // The last tree seen, kept for the final kill to reach descendants that may have left the
  // child's process group.
  std::set<pid_t> lastTree;
  std::mutex treeMutex;
  std::thread sampler([&] {
    while (sampling) {
      const auto tree = Tree(child);
      const Memory memory = TreeMemory(tree);
      peak = std::max(peak.load(), memory.rss);
      peakPss = std::max(peakPss.load(), memory.pss);
      mostProcesses = std::max(mostProcesses.load(), static_cast<int>(tree.size()));
      {
        std::lock_guard lock(treeMutex);
        lastTree = tree;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  // Gives up after 60 s, or as soon as the child has exited.
  const auto loaded = service.WaitLoaded(std::chrono::seconds(60), child);
  if (loaded) {
    run.ok = true;
    run.startMs = std::chrono::duration<double, std::milli>(*loaded - start).count();
    // Sampling continues through the settle time, so memory that grows after the load still counts
    // toward the peak.
    std::this_thread::sleep_for(settle);
  } else {
    siginfo_t info{};
    const bool gone = ::waitid(P_PID, static_cast<id_t>(child), &info,
                               WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    // si_status comes from the unreaped child's waitid record.
    run.note = gone ? "it ended before its page loaded (status " +
                          std::to_string(info.si_status) + ")"
                    : "the page's load did not arrive within 60 s";
  }
  // Sampling stops before the peaks are read.
  sampling = false;
  sampler.join();
  run.peakMiB = static_cast<double>(peak.load()) / (1024.0 * 1024.0);
  run.peakPssMiB = static_cast<double>(peakPss.load()) / (1024.0 * 1024.0);
  run.processes = mostProcesses.load();

  // Close it the ordinary way, then make sure nothing of it is left.
  ::kill(child, SIGTERM);
  int status = 0;
  bool ended = false;
  // Allows up to 200 × 50 ms = 10 s for a clean exit after SIGTERM.
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-child, SIGKILL);
  // Also kills processes outside the group that were seen in the last sample.
  for (const pid_t pid : lastTree) ::kill(pid, SIGKILL);
  // Reaps the child after SIGKILL if the polling loop did not.
  if (!ended) ::waitpid(child, &status, 0);
  return run;
}

// Empty input gives 0, which main's ratio guard treats as no figure. An even count averages the
// middle two: {3,1,4,2} gives (2+3)/2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void HowToRun(const char* self) {
  std::cerr << "Run the benchmark inside the isolated runner (private loopback network with "
               "127.0.0.1:"
            << kPort << " free, and its own X display):\n  " << BENCH_ISOLATED << " " << self
            << " [rounds] [--program PATH] [--upcheck PATH] [--chromium PATH] [--settle-ms N]\n";
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string program = BENCH_PROGRAM, upcheck = BENCH_UPCHECK, chromium = "chromium";
  int settleMs = 1000;
  // Options with a value set paths or the settle time, and a bare positive number sets rounds.
  // Anything else, or an option missing its value, prints usage and returns 2.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--program" && hasValue) program = argv[++i];
    else if (option == "--upcheck" && hasValue) upcheck = argv[++i];
    else if (option == "--chromium" && hasValue) chromium = argv[++i];
    else if (option == "--settle-ms" && hasValue) settleMs = std::atoi(argv[++i]);
    else if (std::atoi(option.c_str()) > 0) rounds = std::atoi(option.c_str());
    else {
      HowToRun(argv[0]);
      return 2;
    }
  }
  // Requires the runner's marker variable and an X display.
  if (std::getenv("VELOCORE_ISOLATED_INSIDE") == nullptr || std::getenv("DISPLAY") == nullptr) {
    HowToRun(argv[0]);
    return 2;
  }
  if (program.empty() || !fs::exists(program) || upcheck.empty() || !fs::exists(upcheck)) {
    std::cerr << "the program's end-to-end variant or the update library is missing "
                 "(--program, --upcheck)\n";
    return 2;
  }

  // A per-pid work folder, removed at the end and on exception.
  const fs::path work = fs::temp_directory_path() / ("startup_bench-" + std::to_string(::getpid()));
  const fs::path folder = work / "program";
  fs::create_directories(folder);
  // The program is copied beside libupcheck.so and an upgrade.xml pointing its Server at the
  // bench's port.
  fs::copy_file(program, folder / "velocore");
  fs::copy_file(upcheck, folder / "libupcheck.so");
  std::ofstream(folder / "upgrade.xml")
      << "<ROOT><Version>1.0</Version><PRONAME>bench</PRONAME><Server>http://127.0.0.1:" << kPort
      << "</Server></ROOT>\n";
  const fs::path messages = work / "messages.txt";

  const std::string url = "http://127.0.0.1:" + std::to_string(kPort) + "/";
  const bool root = ::geteuid() == 0;
  // Index 0 holds velocore figures, index 1 chromium figures, matching names.
  std::vector<double> startMs[2], peakMiB[2], peakPssMiB[2];
  const char* names[2] = {"velocore", "chromium --app"};
  int exitCode = 0;
  // The X server resets itself whenever its last client goes away, and a program started
  // during that reset fails; one idle client of ours keeps it up between runs.
  const pid_t keeper = ::fork();
  // The keeper child runs xprop -spy, which stays connected to X; its output goes to /dev/null.
  if (keeper == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execlp("xprop", "xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  try {
    Service service;
    std::printf("start-up to the page's load event, and peak memory of the process tree\n");
    std::printf("page %s, %d rounds, settle %d ms after the load; cold cache/profile each run\n",
                url.c_str(), rounds, settleMs);
    std::printf("%-6s %-15s %10s %14s %14s %6s\n", "round", "program", "start ms",
                "peak RSS MiB", "peak PSS MiB", "procs");
    for (int round = 1; round <= rounds; ++round) {
      // Each round runs velocore, then chromium.
      for (int which = 0; which < 2; ++which) {
        Run run;
        if (which == 0) {
          // Removing the cache folder gives velocore a cold start each run.
          fs::remove_all(folder / "cache");
          run = Launch(service, {(folder / "velocore").string()},
                       {{"VELOCORE_TEST_MESSAGES", messages.string()}},
                       std::chrono::milliseconds(settleMs), work / "output.txt");
        } else {
          // A fresh chromium profile per round, removed after the run.
          const fs::path profile = work / ("chromium-profile-" + std::to_string(round));
          std::vector<std::string> args = {chromium, "--app=" + url,
                                           "--user-data-dir=" + profile.string(),
                                           "--no-first-run", "--no-default-browser-check",
                                           "--password-store=basic"};
          // Chromium refuses to start as root with its sandbox; the bench runs as root in CI.
          if (root) args.push_back("--no-sandbox");
          run = Launch(service, args, {}, std::chrono::milliseconds(settleMs),
                       work / "output.txt");
          fs::remove_all(profile);
        }
        // Failed runs are left out of the medians; their captured output is printed, and the exit
        // code becomes 1.
        if (run.ok) {
          startMs[which].push_back(run.startMs);
          peakMiB[which].push_back(run.peakMiB);
          peakPssMiB[which].push_back(run.peakPssMiB);
          std::printf("%-6d %-15s %10.0f %14.1f %14.1f %6d\n", round, names[which], run.startMs,
                      run.peakMiB, run.peakPssMiB, run.processes);
        } else {
          std::printf("%-6d %-15s failed: %s\n", round, names[which], run.note.c_str());
          std::ifstream output(work / "output.txt");
          for (std::string line; std::getline(output, line);) std::printf("    | %s\n", line.c_str());
          exitCode = 1;
        }
        // Flushes each row before the next run starts.
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "startup_bench: " << e.what() << "\n";
    HowToRun(argv[0]);
    if (keeper > 0) ::kill(keeper, SIGTERM);
    fs::remove_all(work);
    return 2;
  }
  if (keeper > 0) {
    ::kill(keeper, SIGTERM);
    ::waitpid(keeper, nullptr, 0);
  }
  // VELOCORE_TEST_MESSAGES names a file where velocore runs record message boxes shown.
  if (fs::exists(messages) && fs::file_size(messages) > 0) {
    std::ifstream in(messages);
    std::cout << "note: the program showed message boxes: " << in.rdbuf() << "\n";
  }
  fs::remove_all(work);

  const double v0 = Median(startMs[0]), c0 = Median(startMs[1]);
  const double v1 = Median(peakMiB[0]), c1 = Median(peakMiB[1]);
  std::printf("\nmedians            %12s %16s %10s\n", "velocore", "chromium --app", "ratio");
  // E.g. medians of 600 and 800 ms print 0.75; 0 is printed when chromium's median is 0.
  std::printf("start-up (ms)      %12.0f %16.0f %10.2f\n", v0, c0, c0 > 0 ? v0 / c0 : 0.0);
  std::printf("peak tree RSS (MiB)%12.1f %16.1f %10.2f\n", v1, c1, c1 > 0 ? v1 / c1 : 0.0);
  const double v2 = Median(peakPssMiB[0]), c2 = Median(peakPssMiB[1]);
  std::printf("peak tree PSS (MiB)%12.1f %16.1f %10.2f\n", v2, c2, c2 > 0 ? v2 / c2 : 0.0);
  std::printf("(ratio = velocore / chromium; below 1 means velocore is faster or smaller)\n");
  return exitCode;
}
