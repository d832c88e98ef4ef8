#pragma once
// A SQLite VFS over the default one that fails a chosen call: the Nth open,
// write, sync or truncate across every file of every connection opened
// while it is installed.
#include <string>

namespace ledgora::testing {

enum class VfsCall { Open, Write, Sync, Truncate };

struct VfsFault {
  VfsCall call = VfsCall::Write;
  int code = 0;  // the SQLite result code the failing call answers
  // A full disk stays full: every later call of the kind fails too, until
  // disarmed. Otherwise only the Nth call fails.
  bool sticky = false;
  std::string name;
};

class FaultVfs {
 public:
  // Makes the shim the default VFS, so connections opened from now on go
  // through it; Uninstall gives the default back to the system's.
  static void Install();
  static void Uninstall();

  // Counts calls of the fault's kind from zero and fails the nth (1-based).
  static void Arm(const VfsFault& fault, int nth);
  static void Disarm();
  // Whether the armed fault has failed a call since it was armed.
  static bool Fired();
  // Calls of each kind since the last Arm or Disarm.
  static int Calls(VfsCall call);
};

}  // namespace ledgora::testing
