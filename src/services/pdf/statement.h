#pragma once
// The customer statement PDF: one currency over one period.
#include <string>

#include "base/error.h"
#include "pdf/toolkit.h"
#include "statements/statements.h"

namespace ledgora::pdf {

Result<std::string> RenderStatement(const RenderContext& ctx, const statements::Statement& st);
// Fails with "nil statement" when there is none.
Result<std::string> RenderStatement(const RenderContext& ctx, const statements::Statement* st);

}  // namespace ledgora::pdf
