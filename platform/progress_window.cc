#include "platform/progress_window.h"

namespace zolvi::platform {

namespace {

std::string megabytes(std::uint64_t bytes) {
  // Tenths of a megabyte, in integers so that no rounding shows 100.0 early.
  const std::uint64_t tenths = bytes / 100000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

ProgressWindow::~ProgressWindow() { close(); }

void ProgressWindow::set(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!figures_) return;
  {
    std::lock_guard lock(figures_->mutex);
    if (figures_->closed) return;
    figures_->received = received;
    figures_->total = total;
    // A showing already due will show these figures too.
    if (figures_->showing_due) return;
    figures_->showing_due = true;
  }
  show_latest();
}

void ProgressWindow::close() {
  if (!figures_) return;
  {
    std::lock_guard lock(figures_->mutex);
    if (figures_->closed) return;
    figures_->closed = true;
  }
  take_away();
}

std::string progress_heading(const std::string& title, const std::string& version) {
  return "Downloading " + title + " " + version;
}

std::string progress_text(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!total) return megabytes(received);
  std::uint64_t percent = 100;
  if (received < *total) {
    // received * 100 would overflow near 2^64; a share needs no such precision.
    percent = *total >= (UINT64_MAX / 100) ? received / (*total / 100) : received * 100 / *total;
  }
  return megabytes(received) + " of " + megabytes(*total) + " (" + std::to_string(percent) + " %)";
}

}  // namespace zolvi::platform
