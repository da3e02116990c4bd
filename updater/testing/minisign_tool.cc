/*
 * Makes key pairs and signatures by running the minisign program as a child process and passing
 * data through files. Signing bytes in memory writes them to a file of their own, signs that file,
 * reads the signature back and clears up. Key generation and signing share one runner, which turns
 * the exit status into a Status. A key object holds two paths and no key material, so the key
 * files must stay in place while it is used.
 */
#include "updater/testing/minisign_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/base64.h"

extern char** environ;

namespace zolvi::updater::testing {
namespace {

namespace fs = std::filesystem;

// Runs minisign with `args`, input from /dev/null and both output streams in
// `log`. Fails with the command and what it wrote.
Status run_minisign(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> argv{"minisign"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The spawn call wants mutable pointers ended by a null. They point into the strings of `argv`,
  // which must not change until the child has been started.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as input, a prompt meets the end of the file instead of hanging the test.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order they were added, so stdout must be open on the log before stderr
  // is made a copy of it. Sharing one open file also keeps the streams from overwriting each
  // other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "minisign", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // `status` is still 0 when nothing was spawned, so `spawned` has to be tested again. A child
  // ended by a signal counts as a failure as well.
  if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string command;
  for (const std::string& arg : argv) command += arg + " ";
  return make_error("failed: " + command + "\n" + read_file(log));
}

}  // namespace

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Small writes may sit in the stream's buffer until the flush, so the result is taken after it.
  // A failed open shows up here too.
  return static_cast<bool>(out.flush());
}

Result<SigningKey> SigningKey::generate(const fs::path& folder, const std::string& name) {
  SigningKey key(folder / (name + ".pub"), folder / (name + ".key"));
  Status made =
      run_minisign({"-G", "-W", "-f", "-p", key.public_key_.string(), "-s", key.secret_key_.string()},
                   folder / (name + ".log"));
  if (!made) return made.take_error();
  return key;
}

// Nothing is checked here: a missing secret key shows up as an error when signing.
SigningKey SigningKey::existing(fs::path public_key, fs::path secret_key) {
  return SigningKey(std::move(public_key), std::move(secret_key));
}

std::string SigningKey::public_key_file() const { return read_file(public_key_); }

// Encodes the whole file, comment line included, not just the key line.
std::string SigningKey::public_key_base64() const { return base64::encode(public_key_file()); }

Result<std::string> SigningKey::sign(std::span<const std::uint8_t> data, SignatureKind kind,
                                     std::string_view trusted_comment) const {
  // Several threads of one test may sign at once: every file is its own.
  static std::atomic<int> count{0};
  // The process id keeps apart processes that share the folder, the counter keeps apart threads:
  // signed.4711.1, signed.4711.2.
  const fs::path file =
      secret_key_.parent_path() / ("signed." + std::to_string(::getpid()) + "." + std::to_string(++count));
  if (!write_file(file, data)) return make_error("cannot write " + file.string());
  auto signature = sign_file(file, kind, trusted_comment);
  // The signature, or the log's text in an error, is already in memory, so the files can go.
  // Trouble in removing them does not change the result.
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::remove(file.string() + ".minisig", ignored);
  fs::remove(file.string() + ".log", ignored);
  return signature;
}

Result<std::string> SigningKey::sign_file(const fs::path& path, SignatureKind kind,
                                          std::string_view trusted_comment) const {
  const fs::path signature = path.string() + ".minisig";
  std::vector<std::string> args{"-S",          "-s", secret_key_.string(), "-m",
                                path.string(), "-x", signature.string()};
  if (kind == SignatureKind::kLegacy) args.push_back("-l");
  if (!trusted_comment.empty()) args.insert(args.end(), {"-t", std::string(trusted_comment)});
  Status signed_ok = run_minisign(args, path.string() + ".log");
  if (!signed_ok) return signed_ok.take_error();
  return read_file(signature);
}

}  // namespace zolvi::updater::testing
