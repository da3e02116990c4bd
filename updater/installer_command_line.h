// What the updater passes to a Windows installer: the arguments that ask it
// to update, to start the client again afterwards and with which arguments,
// joined into the parameter text that ShellExecuteW takes. Pure; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/installer_placement.h"
#include "updater/updater_config.h"

namespace zolvi::updater {

// One process argument for the setup program: copied with every run of n
// backslashes before a double quote written as 2n + 1 backslashes, and
// enclosed in double quotes (with a final run of n backslashes doubled) when
// it is empty or holds a space, a tab or a "/", which the setup program would
// otherwise take for an option of its own.
std::string nsis_escape(std::string_view argument);

// One process argument for the package's LAUNCHAPPARGS value, itself in
// double quotes: an empty argument is four double quotes; one without a space
// or double quote is unchanged; otherwise each double quote becomes four, and
// "-name=value" becomes -name=""value"" while any other argument is enclosed
// in two double quotes on each side.
std::string msi_escape(std::string_view argument);

// The setup program's arguments: /P /R (passive), /S /R (quiet) or nothing
// (basicUi); /UPDATE; /ARGS; the process arguments, NSIS-escaped; then
// `installer_args` unchanged.
std::vector<std::string> nsis_installer_arguments(InstallMode mode,
                                                  std::span<const std::string> process_arguments,
                                                  std::span<const std::string> installer_args);

// msiexec's arguments: /i; the package's quoted path; /passive, /quiet or
// /qb+; /promptrestart; `installer_args` unchanged; AUTOLAUNCHAPP=True;
// LAUNCHAPPARGS="<the process arguments, MSI-escaped, joined by spaces>".
std::vector<std::string> msi_installer_arguments(InstallMode mode, std::string_view quoted_package_path,
                                                 std::span<const std::string> process_arguments,
                                                 std::span<const std::string> installer_args);

// The arguments joined by single spaces, as they are; nothing is added.
std::string join_parameters(std::span<const std::string> arguments);

// The Windows Installer program: `system_root` (the SYSTEMROOT value, none
// when unset) followed by \System32\msiexec.exe when it is valid UTF-8, else
// "msiexec.exe" for Windows to find.
std::string msiexec_path(const std::optional<std::string>& system_root);

// The client's arguments from its captured command line: all but the first
// (the program path), each made valid UTF-8 with replacement characters. None
// when nothing was captured.
std::vector<std::string> process_arguments(std::span<const std::string> captured_command_line);

// What to open and with which parameter text.
struct InstallerInvocation {
  std::string file;
  std::string parameters;
};

// The invocation for a placed installer: the setup program itself, or
// msiexec for a package.
InstallerInvocation installer_invocation(const PlacedInstaller& installer, InstallMode mode,
                                         std::span<const std::string> captured_command_line,
                                         std::span<const std::string> installer_args,
                                         const std::optional<std::string>& system_root);

}  // namespace zolvi::updater
