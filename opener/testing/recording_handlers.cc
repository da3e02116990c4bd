/*
 * Writes one shell script per program into a private folder, points PATH at it, and later reads
 * back the files those scripts leave behind. The two sides share only the records folder and its
 * format: one file per call, with each field ended by a NUL.
 */
#include "opener/testing/recording_handlers.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace zolvi::opener::testing {

namespace {

// The script has no PATH to rely on, hence /bin/mv. The record is written
// under a hidden name and renamed, so it is never seen half-written.
std::string recording_script(const std::string& name, const std::string& records) {
  // printf reuses its format for every argument, so spaces and line breaks inside one survive. The
  // shell's process id keeps concurrent calls apart. Both inserted texts stand in single quotes
  // and so must not contain one.
  return "#!/bin/sh\n"
         "record='" +
         records +
         "/call.'$$\n"
         "printf '%s\\0' '" +
         name + "' \"$@\" > \"$record.part\" && /bin/mv \"$record.part\" \"$record\"\n";
}

}  // namespace

RecordingHandlers::RecordingHandlers(const std::vector<std::string>& programs) {
  if (folder_.path().empty()) return;
  const std::string bin = folder_ / "bin";
  records_ = folder_ / "records";
  std::error_code error;
  std::filesystem::create_directory(bin, error);
  std::filesystem::create_directory(records_, error);
  if (error) return;
  for (const std::string& program : programs) {
    const std::string path = bin + "/" + program;
    std::ofstream(path) << recording_script(program, records_);
    if (chmod(path.c_str(), 0755) != 0) return;
  }
  // PATH changes only once every script is executable; an earlier return leaves it untouched and
  // ready() false.
  path_.emplace("PATH", bin);
  ready_ = true;
}

std::vector<std::vector<std::string>> RecordingHandlers::take_calls(std::size_t count) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::vector<std::filesystem::path> found;
  for (;;) {
    found.clear();
    for (const auto& entry : std::filesystem::directory_iterator(records_)) {
      // "call.12.part" has the extension ".part" and is skipped, while the finished "call.12" has
      // ".12".
      if (entry.path().filename().string().starts_with("call.") && entry.path().extension() != ".part") {
        found.push_back(entry.path());
      }
    }
    if (found.size() >= count || std::chrono::steady_clock::now() > give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::vector<std::string>> calls;
  for (const auto& path : found) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> call;
    // "gio\0open\0" is 9 bytes: start goes 0, 4, 9 and yields two fields, with no empty one after
    // the last NUL. An empty argument is kept as an empty field.
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\0', start);
      if (end == std::string::npos) end = bytes.size();
      call.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    calls.push_back(std::move(call));
    std::filesystem::remove(path);
  }
  return calls;
}

}  // namespace zolvi::opener::testing
