#include "bridge/contract.h"

#include <fmt/format.h>

namespace ledgora::bridge {
namespace {

using json::Ordered;

constexpr const char* kHeader =
    "// Made from the backend's operation table by ledgora-contract; do not edit.\n"
    "// `cmake --build build --target contract` writes it again.\n";

constexpr const char* kRefPrefix = "#/definitions/";

Result<std::string> typeOf(const Ordered& type);

Result<std::string> listOf(const Ordered& items) {
  auto item = TRY(typeOf(items));
  if (item.find(' ') != std::string::npos) item = "(" + item + ")";
  return item + "[]";
}

Result<std::string> typeOf(const Ordered& type) {
  if (type.empty()) return std::string("unknown");
  if (auto ref = type.find("$ref"); ref != type.end()) {
    auto target = ref->get<std::string>();
    if (!target.starts_with(kRefPrefix))
      return Fail("contract: a reference outside the definitions: " + target);
    return target.substr(std::string_view(kRefPrefix).size());
  }
  if (auto any = type.find("anyOf"); any != type.end()) {
    std::string out;
    for (const auto& each : *any) {
      if (!out.empty()) out += " | ";
      out += TRY(typeOf(each));
    }
    return out;
  }
  auto name = type.value("type", "");
  if (name == "string") return std::string(type.contains("contentEncoding") ? "Base64" : "string");
  if (name == "integer") return std::string("number");
  if (name == "boolean" || name == "null") return name;
  if (name == "array") return listOf(type.at("items"));
  if (name == "object" && type.contains("additionalProperties")) {
    return "Record<string, " + TRY(typeOf(type["additionalProperties"])) + ">";
  }
  return Fail("contract: a type TypeScript is not made for: " + type.dump());
}

std::string quoted(const std::string& text) {
  return Ordered(text).dump();
}

Result<std::string> definition(const std::string& name, const Ordered& shape) {
  std::string note;
  if (auto text = shape.find("description"); text != shape.end())
    note = "/** " + text->get<std::string>() + " */\n";
  if (auto words = shape.find("enum"); words != shape.end()) {
    std::string out = note + "export type " + name + " =";
    for (size_t i = 0; i < words->size(); ++i) out += (i ? " | " : " ") + quoted((*words)[i]);
    return out + ";\n";
  }
  if (shape.value("type", "") == "string") return note + "export type " + name + " = string;\n";
  const auto& required = shape.at("required");
  std::string out = "export interface " + name + " {\n";
  for (const auto& [key, type] : shape.at("properties").items()) {
    bool always = std::find(required.begin(), required.end(), key) != required.end();
    if (auto fieldNote = type.find("description"); fieldNote != type.end()) {
      out += "  /** " + fieldNote->get<std::string>() + " */\n";
    }
    out += fmt::format("  {}{}: {};\n", key, always ? "" : "?", TRY(typeOf(type)));
  }
  return out + "}\n";
}

Result<std::string> operation(const std::string& path, const Ordered& signature) {
  std::string args;
  for (const auto& arg : signature.at("args")) {
    if (!args.empty()) args += ", ";
    args += TRY(typeOf(arg));
  }
  const auto& result = signature.at("result");
  // An answer of nothing reaches the page as undefined.
  auto answer = result.value("type", "") == "null" ? std::string("void") : TRY(typeOf(result));
  return fmt::format("  {}: {{ args: [{}]; result: {} }};\n", quoted(path), args, answer);
}

}  // namespace

std::string SchemaText(const json::Ordered& contract) {
  return contract.dump(2) + "\n";
}

Result<std::string> TypeScriptOf(const json::Ordered& contract) {
  try {
    std::string out = kHeader;
    out += "\n/** How the backend's refusal is told apart; the message is for people. */\n";
    out += "export type ErrorKind =";
    const auto& kinds = contract.at("errorKinds");
    for (size_t i = 0; i < kinds.size(); ++i) out += (i ? " | " : " ") + quoted(kinds[i]);
    out += ";\nexport const ERROR_KINDS: readonly ErrorKind[] = [";
    for (size_t i = 0; i < kinds.size(); ++i) out += (i ? ", " : "") + quoted(kinds[i]);
    out += "];\n\n/** Standard Base64 with padding. */\nexport type Base64 = string;\n";
    for (const auto& [name, shape] : contract.at("definitions").items())
      out += "\n" + TRY(definition(name, shape));
    out += "\n/** Every operation the page can call: its arguments in order, and its answer. */\n";
    out += "export interface Operations {\n";
    for (const auto& [path, signature] : contract.at("operations").items())
      out += TRY(operation(path, signature));
    return out + "}\n";
  } catch (const json::Ordered::exception& e) {
    return Fail(fmt::format("contract: {}", e.what()));
  }
}

}  // namespace ledgora::bridge
