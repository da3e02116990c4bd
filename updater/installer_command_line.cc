#include "updater/installer_command_line.h"

#include "base/strings.h"

namespace zolvi::updater {

std::string nsis_escape(std::string_view argument) {
  const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  out.reserve(argument.size() + 2);
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The run already copied is written once more, plus one backslash for
      // the quote itself: n becomes 2n + 1.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  if (enclose) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string msi_escape(std::string_view argument) {
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string escaped;
  for (char c : argument) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  // The relaunched client reads its command line by the usual Windows rules,
  // where backslashes right before a closing quote escape it, so a folder
  // name ending in one would lose its quote. Doubling that run keeps it whole.
  const std::size_t last = escaped.find_last_not_of('\\');
  escaped.append(escaped.size() - (last == std::string::npos ? 0 : last + 1), '\\');
  const std::size_t equals = escaped.find('=');
  if (escaped.starts_with('-') && equals != std::string::npos)
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> nsis_installer_arguments(InstallMode mode,
                                                  std::span<const std::string> process_arguments,
                                                  std::span<const std::string> installer_args) {
  std::vector<std::string> arguments;
  switch (mode) {
    case InstallMode::kBasicUi:
      break;
    case InstallMode::kQuiet:
      arguments = {"/S", "/R"};
      break;
    case InstallMode::kPassive:
      arguments = {"/P", "/R"};
      break;
  }
  arguments.push_back("/UPDATE");
  arguments.push_back("/ARGS");
  for (const std::string& argument : process_arguments) arguments.push_back(nsis_escape(argument));
  arguments.insert(arguments.end(), installer_args.begin(), installer_args.end());
  return arguments;
}

std::vector<std::string> msi_installer_arguments(InstallMode mode, std::string_view quoted_package_path,
                                                 std::span<const std::string> process_arguments,
                                                 std::span<const std::string> installer_args) {
  std::vector<std::string> arguments{"/i", std::string(quoted_package_path)};
  switch (mode) {
    case InstallMode::kBasicUi:
      arguments.push_back("/qb+");
      break;
    case InstallMode::kQuiet:
      arguments.push_back("/quiet");
      break;
    case InstallMode::kPassive:
      arguments.push_back("/passive");
      break;
  }
  arguments.push_back("/promptrestart");
  arguments.insert(arguments.end(), installer_args.begin(), installer_args.end());
  arguments.push_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> launch_arguments;
  for (const std::string& argument : process_arguments) launch_arguments.push_back(msi_escape(argument));
  arguments.push_back("LAUNCHAPPARGS=\"" + join_parameters(launch_arguments) + "\"");
  return arguments;
}

std::string join_parameters(std::span<const std::string> arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

std::string msiexec_path(const std::optional<std::string>& system_root) {
  if (system_root && is_valid_utf8(*system_root)) return *system_root + "\\System32\\msiexec.exe";
  return "msiexec.exe";
}

std::vector<std::string> process_arguments(std::span<const std::string> captured_command_line) {
  std::vector<std::string> arguments;
  if (captured_command_line.empty()) return arguments;
  for (const std::string& argument : captured_command_line.subspan(1))
    arguments.push_back(repair_utf8(argument));
  return arguments;
}

InstallerInvocation installer_invocation(const PlacedInstaller& installer, InstallMode mode,
                                         std::span<const std::string> captured_command_line,
                                         std::span<const std::string> installer_args,
                                         const std::optional<std::string>& system_root) {
  const std::vector<std::string> arguments = process_arguments(captured_command_line);
  switch (installer.kind) {
    case InstallerKind::kNsisSetup:
      return {installer.path, join_parameters(nsis_installer_arguments(mode, arguments, installer_args))};
    case InstallerKind::kMsiPackage:
      return {msiexec_path(system_root), join_parameters(msi_installer_arguments(mode, installer.quoted_path,
                                                                                 arguments, installer_args))};
  }
  return {};
}

}  // namespace zolvi::updater
