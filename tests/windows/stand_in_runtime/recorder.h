// The stand-in runtime's line to its test: a loopback TCP connection to the
// port in ZOLVI_STAND_IN_PORT. What the host does goes out as JSON lines
// (record); the test's commands come back as JSON lines and run on the UI
// thread (the thread that asked for the environment), through its message
// loop, as the real runtime's events do. Every object of the stand-in reports
// to the one Recorder the loader export made.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace zolvi::stand_in {

class Recorder {
 public:
  using Command = std::function<void(const nlohmann::json&)>;

  // Connects and starts reading commands; `on_command` runs on the calling
  // thread's loop. Without the setting or the connection, records go nowhere
  // and a fault is printed on standard error.
  Recorder(Command on_command);
  ~Recorder();

  // Any thread.
  void record(const nlohmann::json& line);
  void fault(const std::string& text);

  // Runs `task` later on the UI thread, through its message loop: how
  // completion handlers and events reach the host.
  void later(std::function<void()> task);
  // later(), once `delay_ms` has passed (a window timer).
  void later_after(unsigned delay_ms, std::function<void()> task);

  // Whether the caller is on the UI thread; a fault names `what` when not.
  bool on_ui_thread(const char* what);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void read_commands();
  void run_tasks();

  Command on_command_;
  DWORD ui_thread_ = 0;
  HWND window_ = nullptr;
  SOCKET socket_ = INVALID_SOCKET;
  std::mutex send_mutex_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;  // UI thread only
  UINT_PTR next_timer_ = 1;
  std::thread reader_;
};

}  // namespace zolvi::stand_in
