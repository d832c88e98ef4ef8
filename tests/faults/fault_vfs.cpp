/*
 * Puts a layer between SQLite and its default VFS that counts opens, writes, syncs and truncates
 * and can make a chosen one fail. A test installs the layer, opens its database, then arms a
 * fault; each counted call asks the shared plan first and reaches the real file only if the plan
 * lets it through. Everything else is forwarded unchanged. The plan is one per process and guarded
 * by a mutex, so counts cover all files opened through the layer, not one connection.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <array>
#include <mutex>

namespace ledgora::testing {
namespace {

struct Plan {
  std::mutex mu;
  VfsFault fault;
  int nth = 0;  // 0: disarmed
  bool fired = false;
  // Indexed by the value of VfsCall, so a new kind of call needs a larger array.
  std::array<int, 4> calls{};
};

Plan& plan() {
  static Plan p;
  return p;
}

// Counts the call and answers the code it must fail with, or SQLITE_OK.
int check(VfsCall call) {
  Plan& p = plan();
  std::lock_guard lock(p.mu);
  // Counts even when disarmed, which is how a clean run learns its number of calls. With nth 3,
  // calls 1 and 2 pass and call 3 fails; call 4 passes again unless the fault is sticky.
  int n = ++p.calls[static_cast<size_t>(call)];
  if (p.nth == 0 || p.fault.call != call) return SQLITE_OK;
  if (n == p.nth || (p.fault.sticky && n > p.nth)) {
    p.fired = true;
    return p.fault.code;
  }
  return SQLITE_OK;
}

sqlite3_vfs* realVfs = nullptr;

// The shim's file: its own header, then the real file in the same block.
struct File {
  // Must stay the first member: SQLite passes a pointer to it, which is cast back to the whole
  // File.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f) {
  return real(f)->pMethods->xClose(real(f));
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  // The check comes before the real write, so a failed call leaves the file untouched rather than
  // partly written.
  if (int rc = check(VfsCall::Write)) return rc;
  return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = check(VfsCall::Truncate)) return rc;
  return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
  if (int rc = check(VfsCall::Sync)) return rc;
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
  return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
  real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real(f)->pMethods->xFetch(real(f), at, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real(f)->pMethods->xUnfetch(real(f), at, p);
}

// Version 3 of the method table is the one that includes xFetch and xUnfetch; the shared memory
// methods that write-ahead logging uses came with version 2.
const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  // Cleared before the check, so that after an injected failure SQLite sees no methods and does
  // not call xClose on a file that was never opened.
  file->base.pMethods = nullptr;
  // The real file starts right behind the header, in the extra room that szOsFile asks for in
  // shim().
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  if (int rc = check(VfsCall::Open)) return rc;
  int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
  // SQLite closes a file whose methods are set even when its open failed.
  if (file->real->pMethods) file->base.pMethods = &kMethods;
  return rc;
}

// Deletes are neither counted nor failed.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return realVfs->xDelete(realVfs, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return realVfs->xAccess(realVfs, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return realVfs->xFullPathname(realVfs, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) {
  return realVfs->xDlOpen(realVfs, name);
}
void xDlError(sqlite3_vfs*, int n, char* out) {
  realVfs->xDlError(realVfs, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* sym))(void) {
  return realVfs->xDlSym(realVfs, handle, sym);
}
void xDlClose(sqlite3_vfs*, void* handle) {
  realVfs->xDlClose(realVfs, handle);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
  return realVfs->xRandomness(realVfs, n, out);
}
int xSleep(sqlite3_vfs*, int micros) {
  return realVfs->xSleep(realVfs, micros);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
  return realVfs->xCurrentTime(realVfs, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
  return realVfs->xGetLastError(realVfs, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return realVfs->xCurrentTimeInt64(realVfs, out);
}

sqlite3_vfs& shim() {
  static sqlite3_vfs vfs = [] {
    sqlite3_initialize();
    // Looked up once, before the shim is registered as the default; afterwards this call would
    // find the shim itself and forwarding would never end.
    realVfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v{};
    // Version 2 adds xCurrentTimeInt64, the last member filled in below.
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(sizeof(File)) + realVfs->szOsFile;
    v.mxPathname = realVfs->mxPathname;
    v.zName = "ledgora-faults";
    v.xOpen = xOpen;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = xDlOpen;
    v.xDlError = xDlError;
    v.xDlSym = xDlSym;
    v.xDlClose = xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    return v;
  }();
  return vfs;
}

}  // namespace

void FaultVfs::Install() {
  // The 1 makes the shim the default for connections opened from now on. One that names its VFS,
  // such as "unix", still goes past it.
  sqlite3_vfs_register(&shim(), 1);
}

void FaultVfs::Uninstall() {
  sqlite3_vfs_unregister(&shim());
  // Makes the earlier default the default again.
  sqlite3_vfs_register(realVfs, 1);
}

// Counting restarts at zero, so nth is relative to this call. An nth of 0 injects nothing and only
// counts.
void FaultVfs::Arm(const VfsFault& fault, int nth) {
  Plan& p = plan();
  std::lock_guard lock(p.mu);
  p.fault = fault;
  p.nth = nth;
  p.fired = false;
  p.calls = {};
}

void FaultVfs::Disarm() {
  Plan& p = plan();
  std::lock_guard lock(p.mu);
  p.nth = 0;
  // Counts are lost here, so read Calls before disarming; Fired keeps its answer until the next
  // Arm.
  p.calls = {};
}

bool FaultVfs::Fired() {
  Plan& p = plan();
  std::lock_guard lock(p.mu);
  return p.fired;
}

int FaultVfs::Calls(VfsCall call) {
  Plan& p = plan();
  std::lock_guard lock(p.mu);
  return p.calls[static_cast<size_t>(call)];
}

}  // namespace ledgora::testing
