// A native sign that a download is under way, so that a long one does not
// look like a frozen client while the page shows nothing: on Linux a small
// window over the client's window that says what is downloaded, with a
// progress bar and the amount; on Windows the progress of the main window's
// taskbar button.
//
// The indications are shown by the desktop's thread, which ProgressWindows
// owns. Every member of ProgressWindow may be called from any thread, also
// from several at once, and none of them waits for the desktop: the figures
// are only recorded, and the desktop's thread shows the latest of them when
// it gets to it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zolvi::platform {

class ProgressWindow {
 public:
  // Closes the indication, as close() does.
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // `received` bytes so far of `total` (none when the size is not known: the
  // indication then moves without a share). Meant to be called for every
  // piece of a transfer: it costs a lock and, at most once per update the
  // desktop shows, a message to the desktop's thread.
  void set(std::uint64_t received, std::optional<std::uint64_t> total);

  // Takes the indication away; set() and close() do nothing afterwards.
  void close();

  // What the callers record and the desktop's thread shows. Each system's
  // Impl holds one, as `figures`.
  struct Figures {
    std::mutex mutex;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    bool showing_due = false;  // the desktop's thread is yet to show the latest
    bool closed = false;
  };
  struct Impl;  // one per system

 private:
  friend class ProgressWindows;
  ProgressWindow(std::shared_ptr<Impl> impl, Figures* figures) : impl_(std::move(impl)), figures_(figures) {}
  // Per system: has the desktop's thread show the latest figures, once, or
  // take the indication away. Called without the figures' lock held.
  void show_latest();
  void take_away();

  std::shared_ptr<Impl> impl_;  // none when nothing can be shown
  Figures* figures_;            // impl_'s; null with it
};

// The desktop's side of the progress indications, and the owner of the
// threads that show them. Linux: GTK's thread, started by the first open()
// and kept until this goes. GTK can be set up only once in a process, so
// only the first ProgressWindows of a process to open a window shows any; a
// later one shows nothing. Windows: a thread per indication, in a COM
// apartment of its own, which ends once its indication is closed.
//
// One owner makes and destroys it; open() may be called from any thread.
// Destroying it takes away every indication still shown, ends its threads
// and joins them; indications still held afterwards do nothing.
class ProgressWindows {
 public:
  ProgressWindows();
  ~ProgressWindows();
  ProgressWindows(const ProgressWindows&) = delete;
  ProgressWindows& operator=(const ProgressWindows&) = delete;

  // Shows the indication for the release `version` of the program `title`.
  // Never fails: where nothing can be shown (Linux without a display or
  // without GTK 3, Windows without a taskbar, or after this has begun to
  // go) the indication does nothing.
  std::unique_ptr<ProgressWindow> open(const std::string& title, const std::string& version);

  struct Impl;  // one per system

 private:
  std::unique_ptr<Impl> impl_;
};

// What the Linux window says it does, its title and first line: "Downloading
// Zolvi 0.3.0" for the program `title` and the release `version`.
std::string progress_heading(const std::string& title, const std::string& version);

// The amount under the Linux window's bar: "12.3 MB" while the size is not
// known, else "12.3 MB of 200.0 MB (6 %)"; megabytes of 10^6 bytes, the share
// rounded down and never above 100.
std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total);

}  // namespace zolvi::platform
