#include "platform/linux/runtime_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/system_error.h"

namespace zolvi::platform {

namespace {

constexpr std::string_view kDropped = "\n[the runtime wrote more; the rest was dropped]\n";
constexpr std::string_view kStartedAgain = "\n[the runtime ended and was started again]\n";
// Chromium's zygote host, when neither of its sandboxes can run.
constexpr std::string_view kNoUsableSandbox = "No usable sandbox!";

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

}  // namespace

Result<std::unique_ptr<RuntimeLog>> RuntimeLog::open(asio::io_context& loop, const std::string& path,
                                                     std::size_t limit) {
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) return make_error(last_system_error_text() + " at path \"" + path + "\"");
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::string error = last_system_error_text();
    ::close(file);
    return make_error(error);
  }
  return std::unique_ptr<RuntimeLog>(new RuntimeLog(loop, ends[0], ends[1], file, limit));
}

RuntimeLog::RuntimeLog(asio::io_context& loop, int read_end, int child_end, int file, std::size_t limit)
    : pipe_(loop, read_end), child_end_(child_end), file_(file), limit_(limit) {}

RuntimeLog::~RuntimeLog() {
  if (child_end_ >= 0) ::close(child_end_);
  ::close(file_);
}

void RuntimeLog::start() {
  ::close(child_end_);
  child_end_ = -1;
  read_more();
}

Status RuntimeLog::next_runtime() {
  drain();
  std::error_code ignored;
  pipe_.close(ignored);
  if (child_end_ >= 0) ::close(child_end_);
  child_end_ = -1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return make_error(last_system_error_text());
  pipe_.assign(ends[0], ignored);
  child_end_ = ends[1];
  if (written_ + kStartedAgain.size() <= limit_) {
    write_all(file_, kStartedAgain.data(), kStartedAgain.size());
    written_ += kStartedAgain.size();
  }
  return {};
}

void RuntimeLog::read_more() {
  pipe_.async_read_some(asio::buffer(buffer_), [this](const std::error_code& error, std::size_t size) {
    if (error) return;  // the runtime has ended, or the loop is going
    keep(size);
    read_more();
  });
}

void RuntimeLog::drain() {
  std::error_code ignored;
  pipe_.cancel(ignored);
  pipe_.non_blocking(true, ignored);
  for (;;) {
    std::error_code error;
    const std::size_t size = pipe_.read_some(asio::buffer(buffer_), error);
    if (error || size == 0) return;  // nothing more now, or the runtime's end
    keep(size);
  }
}

void RuntimeLog::keep(std::size_t size) {
  if (!no_usable_sandbox_) {
    tail_.append(buffer_, size);
    no_usable_sandbox_ = tail_.find(kNoUsableSandbox) != std::string::npos;
    if (tail_.size() >= kNoUsableSandbox.size()) tail_.erase(0, tail_.size() - (kNoUsableSandbox.size() - 1));
  }
  const std::size_t kept = std::min(size, limit_ - written_);
  write_all(file_, buffer_, kept);
  written_ += kept;
  if (kept < size && !dropped_) {
    write_all(file_, kDropped.data(), kDropped.size());
    dropped_ = true;
  }
}

}  // namespace zolvi::platform
