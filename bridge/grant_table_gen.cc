// Build-time program: resolves the permission manifests and the capabilities
// into the compiled grant table.
//
//   grant_table_gen <output.cc> --function <name> --header <include>
//                   --manifest <file>... --capability <file>...
//
// The output defines the function <name> (fully qualified), which returns the
// table and is declared in <include>.
//
// Writes the output only when its content changes, so an unchanged table does
// not rebuild its dependants. Exits with 1 and a message on any fault.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/grant_table_source.h"
#include "bridge/permission_resolver.h"

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

int fail(const std::string& message) {
  std::cerr << "grant_table_gen: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using zolvi::bridge::acl::ManifestText;
  if (argc < 2) {
    return fail(
        "usage: grant_table_gen <output.cc> --function <name> --header <include> --manifest <file>... "
        "--capability <file>...");
  }
  std::string output = argv[1];
  zolvi::bridge::acl::TableFunction function;
  std::vector<nlohmann::json> manifests, capabilities;
  std::vector<ManifestText> texts;
  std::vector<nlohmann::json>* target = nullptr;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--function" || arg == "--header") && i + 1 < argc) {
      (arg == "--function" ? function.name : function.header) = argv[++i];
      continue;
    }
    if (arg == "--manifest") {
      target = &manifests;
      continue;
    }
    if (arg == "--capability") {
      target = &capabilities;
      continue;
    }
    if (!target) return fail("expected --manifest or --capability before " + arg);
    std::string text;
    if (!read_file(arg, text)) return fail("cannot read " + arg);
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(arg + ": not valid JSON");
    if (target == &manifests) {
      std::string operation_set = value.is_object() && value.contains("group") && value["group"].is_string()
                                      ? value["group"].get<std::string>()
                                      : std::string();
      texts.push_back({operation_set, value.dump()});
    }
    target->push_back(std::move(value));
  }

  if (function.name.empty() || function.header.empty()) return fail("--function and --header are required");
  auto table = zolvi::bridge::acl::resolve(manifests, capabilities);
  if (!table) return fail(table.error());
  std::string source = zolvi::bridge::acl::write_table_source(*table, texts, function);

  std::string existing;
  if (read_file(output, existing) && existing == source) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source;
  if (!out) return fail("cannot write " + output);
  return 0;
}
