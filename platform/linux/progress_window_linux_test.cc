// The progress window on a real X server that the test starts (Xvfb), found
// and watched with xdotool, and without any display at all. Each case runs in
// a child process of its own: GTK is set up once per process, and the display
// is chosen when the first window opens.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/eventually.h"
#include "platform/progress_window.h"
#include "platform/testing/child_report.h"

namespace zolvi::platform {
namespace {

// Runs `body` in a child and returns what it reported: "" when every check
// in it held, else the first failure.
std::string in_child(const std::function<std::string()>& body) {
  testing::ChildReport report = testing::run_in_child(body);
  if (report.exit_status != 0) report.text += " (the child did not end normally)";
  return report.text;
}

// Standard output of a command, or none when it failed.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char buffer[256];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  return pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

// An X server of the test's own, on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }  // empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The ids of the visible windows whose title is exactly `title`.
std::string windows_named(const std::string& title) {
  return output_of("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").value_or("");
}

// Waits, with a generous bound, until `condition` holds; each look at the
// windows starts a program, so it looks every 10 ms.
bool eventually(const std::function<bool()>& condition) {
  return zolvi::testing::eventually(condition, std::chrono::seconds(20), std::chrono::milliseconds(10));
}

bool gtk_loaded() { return dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

TEST(ProgressText, ShowsMegabytesAndTheShare) {
  const struct {
    std::uint64_t received;
    std::optional<std::uint64_t> total;
    std::string expected;
  } cases[] = {
      {0, std::nullopt, "0.0 MB"},
      {12'345'678, std::nullopt, "12.3 MB"},
      {0, 200'000'000, "0.0 MB of 200.0 MB (0 %)"},
      {99'999, 200'000'000, "0.0 MB of 200.0 MB (0 %)"},
      {13'000'000, 200'000'000, "13.0 MB of 200.0 MB (6 %)"},
      {199'999'999, 200'000'000, "199.9 MB of 200.0 MB (99 %)"},
      {200'000'000, 200'000'000, "200.0 MB of 200.0 MB (100 %)"},
      {300'000'000, 200'000'000, "300.0 MB of 200.0 MB (100 %)"},
      {5, 0, "0.0 MB of 0.0 MB (100 %)"},
      {UINT64_MAX / 2, UINT64_MAX, "9223372036854.7 MB of 18446744073709.5 MB (50 %)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_text(c.received, c.total), c.expected)
        << "received " << c.received << ", total " << (c.total ? std::to_string(*c.total) : "none");
  }
}

TEST(ProgressText, TheHeadingSaysWhatIsDownloaded) {
  EXPECT_EQ(progress_heading("Zolvi", "0.3.0"), "Downloading Zolvi 0.3.0");
  EXPECT_EQ(progress_heading("Zolvi", "1.0.0-beta.2+build.7"), "Downloading Zolvi 1.0.0-beta.2+build.7");
}

TEST(ProgressWindow, WithoutADisplayShowsNothingAndLoadsNoGtk) {
  EXPECT_EQ(in_child([] {
              unsetenv("DISPLAY");
              unsetenv("WAYLAND_DISPLAY");
              ProgressWindows windows;
              auto window = windows.open("Zolvi", "0.3.0");
              window->set(10, 100);
              window->set(20, std::nullopt);
              window->close();
              window->set(30, 100);
              window.reset();
              return gtk_loaded() ? std::string("GTK was loaded") : std::string();
            }),
            "");
}

TEST(ProgressWindow, OpensAWindowNamedAfterTheReleaseAndClosesIt) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  EXPECT_EQ(in_child([&] {
              setenv("DISPLAY", display.name().c_str(), 1);
              ProgressWindows windows;
              auto window = windows.open("Zolvi", "0.3.0");
              window->set(0, 1000);
              if (!eventually([] { return !windows_named("Downloading Zolvi 0.3.0").empty(); }))
                return std::string("no window appeared");
              window->set(500, 1000);
              window->set(700, std::nullopt);
              window->close();
              if (!eventually([] { return windows_named("Downloading Zolvi 0.3.0").empty(); }))
                return std::string("the window stayed after close()");
              return std::string();
            }),
            "");
}

TEST(ProgressWindow, TakesFiguresFromManyThreadsAndEveryWindowGoesWithItsObject) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  EXPECT_EQ(in_child([&] {
              setenv("DISPLAY", display.name().c_str(), 1);
              ProgressWindows windows;
              auto first = windows.open("Zolvi", "0.3.0");
              auto second = windows.open("Zolvi", "0.4.0");
              std::vector<std::thread> senders;
              for (int t = 0; t < 4; ++t) {
                senders.emplace_back([&, t] {
                  ProgressWindow& window = t % 2 ? *first : *second;
                  for (std::uint64_t i = 0; i < 20000; ++i)
                    window.set(i, t == 3 ? std::nullopt : std::optional(20000ull));
                });
              }
              for (std::thread& sender : senders) sender.join();
              if (!eventually([] {
                    return !windows_named("Downloading Zolvi 0.3.0").empty() &&
                           !windows_named("Downloading Zolvi 0.4.0").empty();
                  }))
                return std::string("the windows did not appear");
              first.reset();
              if (!eventually([] { return windows_named("Downloading Zolvi 0.3.0").empty(); }))
                return std::string("the first window stayed after its object went");
              if (windows_named("Downloading Zolvi 0.4.0").empty())
                return std::string("the second window went too");
              second->close();
              if (!eventually([] { return windows_named("Downloading Zolvi 0.4.0").empty(); }))
                return std::string("the second window stayed after close()");
              // A window closed before GTK shows it is never shown.
              windows.open("Zolvi", "0.5.0")->close();
              auto marker = windows.open("Zolvi", "0.6.0");
              if (!eventually([] { return !windows_named("Downloading Zolvi 0.6.0").empty(); }))
                return std::string("the last window did not appear");
              if (!windows_named("Downloading Zolvi 0.5.0").empty())
                return std::string("a closed window was shown");
              return std::string();
            }),
            "");
}

// The threads of this process that nobody named: the main thread and those
// the client starts (GLib's own threads carry names of their own).
std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}
int unnamed_threads() {
  const std::string process = first_line("/proc/self/comm");
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    if (first_line(task.path() / "comm") == process) ++count;
  return count;
}

// The desktop's thread once ran on to the process's end, and the exit
// handlers unloaded GTK under it; its owner now ends it and joins it.
TEST(ProgressWindows, GoingTakesTheWindowsAwayAndEndsTheDesktopsThread) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  EXPECT_EQ(in_child([&] {
              setenv("DISPLAY", display.name().c_str(), 1);
              const int before = unnamed_threads();
              auto windows = std::make_unique<ProgressWindows>();
              auto held = windows->open("Zolvi", "0.3.0");
              held->set(10, 100);
              if (!eventually([] { return !windows_named("Downloading Zolvi 0.3.0").empty(); }))
                return std::string("no window appeared");
              if (unnamed_threads() != before + 1)
                return "threads with the window up: " + std::to_string(unnamed_threads()) + ", " +
                       std::to_string(before) + " before";
              windows.reset();
              // Joined: gone by the time the destructor returned.
              if (unnamed_threads() != before)
                return "threads once the windows went: " + std::to_string(unnamed_threads()) + ", " +
                       std::to_string(before) + " before";
              if (!eventually([] { return windows_named("Downloading Zolvi 0.3.0").empty(); }))
                return std::string("the window stayed after its owner went");
              // What is still held does nothing now.
              held->set(20, 100);
              held->close();
              return std::string();
            }),
            "");
}

}  // namespace
}  // namespace zolvi::platform
