/*
 * Wraps one SQLite connection behind a mutex: Db hands out a Tx that owns the lock, or lends a
 * Conn for one read, and both prepare statements through a shared cache. A Stmt returns itself to
 * that cache when destroyed. Commit runs the before-commit step, commits, takes the list of
 * changed tables, frees the lock and then reports. Values worked out from the database are kept
 * beside the statements, each with a mark that tells when it is stale.
 */
#include "db/db.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

namespace ledgora::db {

// Idle prepared statements by their text. Statements are handed back from
// Stmt destructors, which may run after the connection lock is released,
// hence a lock of its own.
class StmtCache {
 public:
  static constexpr size_t kCapacity = 128;

  ~StmtCache() { Clear(); }

  // Takes the statement out of the map, so no two Stmt objects share one. A second request for the
  // same text while the first is in use finds nothing and prepares another.
  sqlite3_stmt* Take(std::string_view sql) {
    std::lock_guard lock(mu_);
    auto it = idle_.find(sql);
    if (it == idle_.end()) return nullptr;
    sqlite3_stmt* stmt = it->second;
    idle_.erase(it);
    return stmt;
  }

  void Give(sqlite3_stmt* stmt) {
    // Reset before it is kept, since a statement left half-read would hold its read open; the
    // bindings go so that no value reaches the next user.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    {
      std::lock_guard lock(mu_);
      // When the cache is closed, full, or already holds this text, the statement is finalised
      // instead; nothing idle is pushed out for it.
      if (!closed_ && idle_.size() < kCapacity &&
          idle_.try_emplace(sqlite3_sql(stmt), stmt).second) {
        return;
      }
    }
    sqlite3_finalize(stmt);
  }

  // Finalises every idle statement; those still in use are finalised when given back.
  void Clear() {
    std::lock_guard lock(mu_);
    for (auto& [sql, stmt] : idle_) sqlite3_finalize(stmt);
    idle_.clear();
    // From here on Give keeps nothing, so a statement handed back after Close cannot linger in the
    // map.
    closed_ = true;
  }

 private:
  // Lets Take look up a string_view without building a std::string first.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex mu_;
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> idle_;
  bool closed_ = false;
};

// Values worked out from the database, each with the state it was worked
// out from. Only reached through a Conn, so under the connection's lock.
class KeptValues {
 public:
  // A few: the list orders and the last searches typed into them.
  static constexpr size_t kCapacity = 8;
  using Mark = std::pair<int64_t, int64_t>;

  // A value whose mark differs is stale and dropped at once. The shared pointer keeps a returned
  // value alive for its reader even after it is replaced here.
  std::shared_ptr<const void> Find(const std::string& name, const Mark& mark) {
    auto it = values_.find(name);
    if (it == values_.end()) return nullptr;
    if (it->second.mark != mark) {
      values_.erase(it);
      return nullptr;
    }
    it->second.used = ++clock_;
    return it->second.value;
  }

  void Store(const std::string& name, const Mark& mark, std::shared_ptr<const void> value) {
    // When full, a new name pushes out the least recently used entry; replacing a name already
    // held pushes out nothing.
    if (values_.size() >= kCapacity && !values_.contains(name)) {
      auto older = [](const auto& a, const auto& b) { return a.second.used < b.second.used; };
      values_.erase(std::min_element(values_.begin(), values_.end(), older));
    }
    values_[name] = Entry{mark, std::move(value), ++clock_};
  }

  void Clear() { values_.clear(); }

 private:
  struct Entry {
    Mark mark;
    std::shared_ptr<const void> value;
    uint64_t used = 0;
  };
  std::unordered_map<std::string, Entry> values_;
  // Counts finds and stores rather than time, so a larger `used` means more recently used.
  uint64_t clock_ = 0;
};

// Copied into a string because SQLite may overwrite its message on the next call.
std::string LastError(sqlite3* handle) {
  return sqlite3_errmsg(handle);
}

namespace {

// SQLite names what a rule covers only in its message, after this.
constexpr std::string_view kFailedOn = "constraint failed: ";
constexpr std::string_view kForeignKeyFailed = "FOREIGN KEY constraint failed";

// "UNIQUE constraint failed: t.a" gives "t.a"; a message without the marker gives empty text. The
// result points into `message`.
std::string_view coveredPart(std::string_view message) {
  auto at = message.find(kFailedOn);
  return at == std::string_view::npos ? std::string_view{} : message.substr(at + kFailedOn.size());
}

// "t.a, t.b" or "index 'name'".
void readCovered(std::string_view part, Constraint& c) {
  constexpr std::string_view kIndex = "index '";
  if (part.starts_with(kIndex) && part.ends_with('\'')) {
    c.name = part.substr(kIndex.size(), part.size() - kIndex.size() - 1);
    return;
  }
  // "t.a, t.b" is cut at the comma into "t.a", leaving "t.b"; the next round finds no comma, takes
  // the rest and ends the loop.
  while (!part.empty()) {
    auto comma = part.find(", ");
    c.columns.emplace_back(part.substr(0, comma));
    part = comma == std::string_view::npos ? std::string_view{} : part.substr(comma + 2);
  }
}

}  // namespace

std::optional<Constraint> constraintOf(int extendedCode, std::string_view message) {
  // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
  // SQLITE_CONSTRAINT. Constraint codes without a case below come back as Other, with no names.
  if ((extendedCode & 0xff) != SQLITE_CONSTRAINT) return std::nullopt;
  Constraint c;
  switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
      c.kind = Constraint::Kind::Unique;
      break;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      c.kind = Constraint::Kind::PrimaryKey;
      break;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      c.kind = Constraint::Kind::ForeignKey;
      break;
    case SQLITE_CONSTRAINT_CHECK:
      c.kind = Constraint::Kind::Check;
      break;
    case SQLITE_CONSTRAINT_NOTNULL:
      c.kind = Constraint::Kind::NotNull;
      break;
    case SQLITE_CONSTRAINT_TRIGGER:
      // SQLite enforces ON DELETE RESTRICT through a trigger of its own,
      // told apart from ours only by its words.
      c.kind =
          message == kForeignKeyFailed ? Constraint::Kind::ForeignKey : Constraint::Kind::Trigger;
      break;
    default:
      return c;
  }
  auto part = coveredPart(message);
  if (c.kind == Constraint::Kind::Check) {
    // Taken whole, since a check's expression may itself contain commas.
    c.name = part;
  } else if (c.kind != Constraint::Kind::ForeignKey && c.kind != Constraint::Kind::Trigger) {
    readCovered(part, c);
  }
  return c;
}

// An exact, case-sensitive match. A unique index reported by name has no columns, so it covers
// nothing here.
bool Constraint::Covers(std::string_view tableColumn) const {
  return std::find(columns.begin(), columns.end(), tableColumn) != columns.end();
}

// The source is emptied so that the statement is given back once, by the new owner.
Stmt::Stmt(Stmt&& other) noexcept : stmt_(other.stmt_), conn_(other.conn_), cache_(other.cache_) {
  other.stmt_ = nullptr;
}

Stmt::~Stmt() {
  if (!stmt_) return;
  if (cache_) {
    // The cache is not owned, so it must outlive the statements that point to it.
    cache_->Give(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

void Stmt::Bind(int index, std::nullptr_t) {
  sqlite3_bind_null(stmt_, index);
}
void Stmt::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
}
void Stmt::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before the
  // statement runs.
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

Checked<bool> Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message and the code both describe the connection's latest failure, so they are read
  // before anything else uses it.
  std::string message = LastError(conn_);
  auto broken = constraintOf(sqlite3_extended_errcode(conn_), message);
  return tl::unexpected(Failure{Error{std::move(message)}, std::move(broken)});
}

Result<bool> Stmt::Step() {
  return step().map_error([](Failure&& f) { return std::move(f.error); });
}

Status Stmt::Run() {
  // Rows are stepped over and dropped, so a statement that does return some still runs to its end.
  while (TRY(Step())) {
  }
  return Ok();
}

// Uses step() rather than Step(), which would drop the broken constraint.
Checked<void> Stmt::Attempt() {
  while (true) {
    auto row = step();
    if (!row) return tl::unexpected(std::move(row).error());
    if (!*row) return {};
  }
}

bool Stmt::IsNull(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
// NULL reads as 0; OptInt tells the two apart.
int64_t Stmt::Int(int col) const {
  return sqlite3_column_int64(stmt_, col);
}

std::string Stmt::Text(int col) const {
  // The text is asked for before its length, so that the byte count is that of the converted text.
  // Using the length keeps any zero bytes inside.
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!data) return {};
  return std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

int Stmt::ColumnCount() const {
  return sqlite3_column_count(stmt_);
}

std::string_view Stmt::View(int col) const {
  auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!data) return {};
  return std::string_view(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Stmt::OptText(int col) const {
  // Asked before the text is read, because SQLite leaves the column type undefined after a
  // conversion.
  if (IsNull(col)) return std::nullopt;
  return Text(col);
}

std::optional<int64_t> Stmt::OptInt(int col) const {
  if (IsNull(col)) return std::nullopt;
  return Int(col);
}

Result<Stmt> Conn::Prepare(std::string_view sql) {
  if (cache_) {
    // A cached statement was reset and unbound by Give, so it is as good as a new one.
    if (sqlite3_stmt* cached = cache_->Take(sql)) return Stmt(cached, handle_, cache_);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return Fail(LastError(handle_));
  }
  return Stmt(stmt, handle_, cache_);
}

Status Conn::ExecScript(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : LastError(handle_);
    // SQLite allocated the message, so it is freed here, after the copy.
    sqlite3_free(message);
    return Fail(text);
  }
  return Ok();
}

int64_t Conn::LastInsertId() const {
  return sqlite3_last_insert_rowid(handle_);
}
int Conn::Changes() const {
  return sqlite3_changes(handle_);
}

// This connection's writes move its count of changed rows; another
// connection's commit moves data_version.
Result<Conn::KeepMark> Conn::keepMark() {
  // Autocommit is off inside a transaction. The empty mark then makes findKept find nothing and
  // store keep nothing.
  if (!kept_ || !sqlite3_get_autocommit(handle_)) return std::nullopt;
  auto version = TRY_WRAP(Prepare("PRAGMA data_version"), "check the database for changes");
  if (!TRY_WRAP(version.Step(), "check the database for changes")) {
    return Fail("check the database for changes: SQLite gave no data version");
  }
  // From a mark of (3, 17), inserting one row here gives (3, 18), while another connection's
  // commit changes the first number.
  return std::pair{version.Int(0), static_cast<int64_t>(sqlite3_total_changes64(handle_))};
}

std::shared_ptr<const void> Conn::findKept(const std::string& name, const KeepMark& mark) {
  return mark ? kept_->Find(name, *mark) : nullptr;
}

void Conn::store(const std::string& name, const KeepMark& mark, std::shared_ptr<const void> value) {
  if (mark) kept_->Store(name, *mark, std::move(value));
}

Tx::~Tx() {
  // A moved-from Tx no longer owns the lock, so it leaves the transaction to its new owner. The
  // lock itself is released after this body, once the rollback is done.
  if (!done_ && lock_.owns_lock()) rollback();
}

void Tx::rollback() {
  // The result is ignored: after a failed BEGIN there is no transaction to roll back, and SQLite
  // merely returns an error.
  sqlite3_exec(conn_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  if (changed_) changed_->Forget();
}

Status Tx::Commit() {
  if (done_ || !lock_.owns_lock()) return Fail("commit: the transaction has already ended");
  // Set before any step can fail, so the destructor does not roll back a second time.
  done_ = true;
  if (beforeCommit_ && *beforeCommit_) {
    // Runs with the lock held, so the step must work through this Conn; calling Db::Read or
    // Db::Begin would wait on its own thread.
    if (auto ready = (*beforeCommit_)(conn_); !ready) {
      rollback();
      lock_.unlock();
      return ready;
    }
  }
  if (auto committed = conn_.Exec("COMMIT"); !committed) {
    // A failed COMMIT can leave the transaction open; never leave it so.
    if (!sqlite3_get_autocommit(conn_.Handle())) {
      rollback();
    }
    if (changed_) changed_->Forget();
    lock_.unlock();
    return committed;
  }
  // Taken before the unlock, because the next Begin forgets the list.
  auto [tables, report] =
      changed_ ? changed_->TakeCommitted() : std::pair<TableNames, AfterCommit>{};
  lock_.unlock();  // the connection is free for others as soon as we are done
  if (report) report(tables);
  return Ok();
}

Result<std::shared_ptr<Db>> Db::OpenFile(const std::filesystem::path& path) {
  sqlite3* handle = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string err = handle ? LastError(handle) : sqlite3_errstr(rc);
    // A failed open may still have produced a handle, which has to be closed.
    sqlite3_close_v2(handle);
    return Fail(err);
  }
  sqlite3_extended_result_codes(handle, 1);
  return std::shared_ptr<Db>(new Db(handle, path));
}

Db::Db(sqlite3* handle, std::filesystem::path path)
    : handle_(handle),
      cache_(std::make_unique<StmtCache>()),
      kept_(std::make_unique<KeptValues>()),
      path_(std::move(path)),
      changed_(std::make_unique<ChangedTables>()) {
  changed_->Watch(handle_);
}

Db::~Db() {
  Close();
}

// Waits for any open Tx, and may be called twice, as when the destructor follows an explicit
// Close. Idle statements go first; sqlite3_close_v2 puts off the real close until those in use are
// finalised.
void Db::Close() {
  std::lock_guard lock(mu_);
  cache_->Clear();
  kept_->Clear();
  if (handle_) sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

void Db::SetBeforeCommit(BeforeCommit step) {
  // A Tx reads the step through a pointer to this member, so the lock keeps it from changing under
  // one.
  std::lock_guard lock(mu_);
  beforeCommit_ = std::move(step);
}

void Db::SetAfterCommit(AfterCommit report) {
  std::lock_guard lock(mu_);
  changed_->SetReport(std::move(report));
}

Result<Tx> Db::Begin() {
  std::unique_lock lock(mu_);
  if (!handle_) return Fail("database is closed");
  changed_->Forget();  // rows written outside a transaction are not its own
  // IMMEDIATE takes the write lock up front, so a transaction that reads
  // and then writes cannot fail half-way on another process's lock.
  Tx tx(std::move(lock), handle_, cache_.get(), kept_.get(), &beforeCommit_, changed_.get());
  // On failure `tx` is destroyed on return, which releases the lock.
  if (auto begun = tx->Exec("BEGIN IMMEDIATE"); !begun) return tl::unexpected(begun.error());
  return tx;
}

}  // namespace ledgora::db
