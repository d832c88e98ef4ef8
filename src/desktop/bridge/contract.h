#pragma once
// The operation table's contract as the files the interface is built
// against: the schema itself and TypeScript types made from it.
#include <string>

#include "base/json.h"

namespace ledgora::bridge {

// The contract (Table::Contract) as the checked-in JSON text.
std::string SchemaText(const json::Ordered& contract);

// The record types, the word lists and an operation map
// (path → {args: tuple, result}) as a TypeScript module.
Result<std::string> TypeScriptOf(const json::Ordered& contract);

}  // namespace ledgora::bridge
