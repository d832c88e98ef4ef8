/*
 * Captures the calling thread's stack as text and turns a failed check into an exception that
 * carries it. FailCheck builds the message and takes its trace from CurrentStackTrace, which
 * passes each frame through demangled. Without execinfo.h the trace is empty.
 */
#include "base/stack_trace.h"

#include <cstdlib>

#include "base/check.h"

#if __has_include(<execinfo.h>)
#include <cxxabi.h>
#include <execinfo.h>
#define LEDGORA_HAVE_BACKTRACE 1
#endif

namespace ledgora {
namespace {

#ifdef LEDGORA_HAVE_BACKTRACE
// "prog(_ZN3foo3barEv+0x1c) [0x...]" → "prog(foo::bar()+0x1c) [0x...]".
std::string demangled(std::string frame) {
  auto open = frame.find('(');
  auto plus = frame.find('+', open);
  // A frame with no name between '(' and '+', such as "prog(+0x1c)", has nothing to demangle and
  // stays as it is.
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
  std::string name = frame.substr(open + 1, plus - open - 1);
  int status = 0;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && readable) frame.replace(open + 1, name.size(), readable);
  std::free(readable);
  return frame;
}
#endif

}  // namespace

std::string CurrentStackTrace() {
#ifdef LEDGORA_HAVE_BACKTRACE
  void* frames[64];
  int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  if (!names) return {};
  std::string out;
  for (int i = 1; i < n; ++i) {  // frame 0 is this function
    if (!out.empty()) out += '\n';
    out += demangled(names[i]);
  }
  // backtrace_symbols puts the pointers and their strings in one block, so this single free
  // releases both.
  std::free(names);
  return out;
#else
  return {};
#endif
}

void FailCheck(const char* expr, const char* file, int line) {
  throw CheckFailed(
      std::string("check failed: ") + expr + " (" + file + ":" + std::to_string(line) + ")",
      CurrentStackTrace());
}

}  // namespace ledgora
