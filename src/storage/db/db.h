#pragma once
// One SQLite connection shared by every service. The program serialises it
// itself: a Tx holds the lock for its whole life and rolls back unless
// committed; Db::Read holds it for one read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "db/changes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ledgora::db {

class StmtCache;
class KeptValues;

// A rule of the schema that refused a write, told apart by SQLite's
// extended result code.
struct Constraint {
  enum class Kind { Unique, PrimaryKey, ForeignKey, Check, NotNull, Trigger, Other };
  Kind kind = Kind::Other;
  // For Unique, PrimaryKey and NotNull: the "table.column" names it covers.
  std::vector<std::string> columns;
  // A unique index over expressions, which SQLite names instead of its
  // columns; a Check's name, or its expression when it has none.
  std::string name;

  bool Covers(std::string_view tableColumn) const;
};

// A failed statement: the engine's error, and the rule it broke if it broke one.
struct Failure {
  Error error;
  std::optional<Constraint> constraint;
};
template <class T>
using Checked = tl::expected<T, Failure>;

class Stmt {
 public:
  Stmt(sqlite3_stmt* stmt, sqlite3* conn, StmtCache* cache = nullptr)
      : stmt_(stmt), conn_(conn), cache_(cache) {}
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  // Parameters are numbered from 1.
  void Bind(int index, std::nullptr_t);
  void Bind(int index, int64_t value);
  void Bind(int index, int value) { Bind(index, static_cast<int64_t>(value)); }
  void Bind(int index, bool value) { Bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  void Bind(int index, std::string_view value);
  void Bind(int index, const std::string& value) { Bind(index, std::string_view(value)); }
  void Bind(int index, const char* value) { Bind(index, std::string_view(value)); }
  template <class T>
  void Bind(int index, const std::optional<T>& value) {
    if (value)
      Bind(index, *value);
    else
      Bind(index, nullptr);
  }

  template <class... Args>
  void BindAll(const Args&... args) {
    int index = 0;
    (Bind(++index, args), ...);
  }

  // true while a row is available; false when done.
  Result<bool> Step();
  // Runs to completion, for statements that return no rows.
  Status Run();
  // Like Run, keeping which rule a refused write broke.
  Checked<void> Attempt();

  int ColumnCount() const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  std::string Text(int col) const;
  // The column's text without a copy; valid until the next Step. NULL reads
  // as empty text.
  std::string_view View(int col) const;
  std::optional<std::string> OptText(int col) const;
  std::optional<int64_t> OptInt(int col) const;

 private:
  sqlite3_stmt* stmt_;
  sqlite3* conn_;
  StmtCache* cache_;  // where the statement goes back to when done; may be null

  Checked<bool> step();
};

// The connection while its lock is held.
class Conn {
 public:
  explicit Conn(sqlite3* handle, StmtCache* cache = nullptr, KeptValues* kept = nullptr)
      : handle_(handle), cache_(cache), kept_(kept) {}

  Result<Stmt> Prepare(std::string_view sql);
  template <class... Args>
  Result<Stmt> Query(std::string_view sql, const Args&... args) {
    auto stmt = Prepare(sql);
    if (stmt) stmt->BindAll(args...);
    return stmt;
  }
  template <class... Args>
  Status Exec(std::string_view sql, const Args&... args) {
    auto stmt = TRY(Query(sql, args...));
    return stmt.Run();
  }
  // Like Exec, keeping which rule a refused write broke, for callers that
  // turn it into a sentence.
  template <class... Args>
  Checked<void> Attempt(std::string_view sql, const Args&... args) {
    auto stmt = Query(sql, args...);
    if (!stmt) return tl::unexpected(Failure{std::move(stmt).error(), std::nullopt});
    return stmt->Attempt();
  }
  // Runs a script of several statements with no parameters.
  Status ExecScript(const std::string& sql);

  int64_t LastInsertId() const;
  int Changes() const;
  sqlite3* Handle() const { return handle_; }

  // A value worked out from the database, kept with the connection under
  // `name` and worked out again once anything may have changed it: a write
  // on this connection or another connection's commit. Inside a transaction
  // it is worked out afresh and not kept, since the transaction may yet roll
  // back. `work(Conn&)` returns Result<T>; a kept value that `serves` turns
  // down is worked out again and replaces it.
  template <class T, class Work, class Serves>
  Result<std::shared_ptr<const T>> Keep(const std::string& name, Work&& work, Serves&& serves) {
    auto mark = TRY(keepMark());  // before the work, so a commit during it is caught next time
    if (auto found = std::static_pointer_cast<const T>(findKept(name, mark));
        found && serves(*found)) {
      return found;
    }
    auto value = std::make_shared<const T>(TRY(work(*this)));
    store(name, mark, value);
    return value;
  }
  template <class T, class Work>
  Result<std::shared_ptr<const T>> Keep(const std::string& name, Work&& work) {
    return Keep<T>(name, std::forward<Work>(work), [](const T&) { return true; });
  }

 private:
  // Which state of the database a kept value belongs to (data_version and
  // this connection's count of changed rows); empty when no value may be
  // kept now.
  using KeepMark = std::optional<std::pair<int64_t, int64_t>>;
  Result<KeepMark> keepMark();
  std::shared_ptr<const void> findKept(const std::string& name, const KeepMark& mark);
  void store(const std::string& name, const KeepMark& mark, std::shared_ptr<const void> value);

  sqlite3* handle_;
  StmtCache* cache_;
  KeptValues* kept_;
};

// Work that every transaction finishes before it commits, on its connection.
using BeforeCommit = std::function<Status(Conn&)>;

class Tx {
 public:
  Tx(std::unique_lock<std::mutex> lock, sqlite3* handle, StmtCache* cache, KeptValues* kept,
     const BeforeCommit* beforeCommit = nullptr, ChangedTables* changed = nullptr)
      : lock_(std::move(lock)),
        conn_(handle, cache, kept),
        beforeCommit_(beforeCommit),
        changed_(changed) {}
  Tx(Tx&&) = default;
  ~Tx();

  Conn& conn() { return conn_; }
  Conn* operator->() { return &conn_; }
  Status Commit();

 private:
  void rollback();

  std::unique_lock<std::mutex> lock_;
  Conn conn_;
  const BeforeCommit* beforeCommit_;
  ChangedTables* changed_;
  bool done_ = false;
};

class Db {
 public:
  // Opens the file and applies the connection settings; no migrations.
  static Result<std::shared_ptr<Db>> OpenFile(const std::filesystem::path& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Result<Tx> Begin();

  template <class F>
  auto Read(F&& fn) {
    std::lock_guard lock(mu_);
    Conn conn(handle_, cache_.get(), kept_.get());
    return fn(conn);
  }

  // Runs `step` inside every later transaction just before its commit; a
  // failing step rolls the transaction back and is its commit's error.
  void SetBeforeCommit(BeforeCommit step);
  // Tells `report` which tables each later transaction wrote rows to, once
  // it has committed; a transaction that rolls back reports nothing, and so
  // does a write outside a transaction.
  void SetAfterCommit(AfterCommit report);

  void Close();
  const std::filesystem::path& Path() const { return path_; }

 private:
  Db(sqlite3* handle, std::filesystem::path path);
  std::mutex mu_;
  sqlite3* handle_;
  // Prepared statements kept for reuse: preparing costs more than running
  // most of the small statements the services issue.
  std::unique_ptr<StmtCache> cache_;
  std::unique_ptr<KeptValues> kept_;
  std::filesystem::path path_;
  BeforeCommit beforeCommit_;
  std::unique_ptr<ChangedTables> changed_;
};

// The engine's text for the last failure on the connection.
std::string LastError(sqlite3* handle);

// The rule a failure broke, from SQLite's extended result code and its
// message; nothing when the failure was not a refused rule.
std::optional<Constraint> constraintOf(int extendedCode, std::string_view message);

}  // namespace ledgora::db
