#include "commissioning/record_db.h"

#include "commissioning/record_migrations.h"
#include "commissioning/sha256.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumagrid::commissioning {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".commissioning.sqlite";

std::string Reason(sqlite3* db) {
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw DatabaseError(std::string(what) + ": " + Reason(db));
}

// True when a new file can be created in `folder`: tried, not guessed from permission bits, because
// root ignores them and a read-only mount does not show in them.
bool FolderWritable(const fs::path& folder) {
    const fs::path probe = folder / (".lumagrid-probe-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// SQLite keeps its locks on a record (the database, its write-ahead log index) as POSIX record locks, and
// the kernel drops every POSIX lock a process holds on a file as soon as the process closes *any*
// descriptor of that file. A file dialog that looks into the record's folder, a thumbnailer, a file-type
// sniffer or a second reader in the same process does exactly that; the next Lumagrid that closes the
// record then believes it was the last user and deletes the write-ahead log under the running program,
// whose later marks go to a deleted file. Open-file-description locks belong to the descriptor SQLite
// opened, not to the process, so nobody else's close can drop them; they conflict with POSIX locks of
// other processes just as POSIX locks do, so every reader of the record (ours or SQLite's own shell)
// still sees them. SQLite's Unix layer lets a program replace the system calls it makes; this one turns
// its lock requests into the open-file-description forms and passes everything else on.
int LockingFcntl(int fd, int command, ...) {
    std::va_list arguments;
    va_start(arguments, command);
    int result = -1;
    switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK: {
        auto* lock = va_arg(arguments, struct flock*);
        const int ofdCommand = command == F_SETLK    ? F_OFD_SETLK
                               : command == F_SETLKW ? F_OFD_SETLKW
                                                     : F_OFD_GETLK;
        // The kernel refuses an open-file-description lock whose owner field is not zero.
        lock->l_pid = 0;
        result = ::fcntl(fd, ofdCommand, lock);
        break;
    }
    case F_GETFD:
    case F_GETFL:
        result = ::fcntl(fd, command);
        break;
    // The argument is an int here and a pointer below: the branches differ in what va_arg reads.
    case F_SETFD: // NOLINT(bugprone-branch-clone)
    case F_SETFL:
    case F_DUPFD:
    case F_DUPFD_CLOEXEC:
        result = ::fcntl(fd, command, va_arg(arguments, int));
        break;
    default:
        result = ::fcntl(fd, command, va_arg(arguments, void*));
        break;
    }
    va_end(arguments);
    return result;
}

// Once per process, before the first record is opened: every connection of the process, whichever
// opened it, takes its locks the same way (two kinds of lock in one process would not see each other).
void UseDescriptionLocks() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr) {
            vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&LockingFcntl));
        }
    });
}

// A path as the path part of a "file:" address: everything but unreserved characters and slashes
// percent-encoded.
std::string UriPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string HashText(std::string_view text) {
    Sha256 sha;
    sha.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return sha.FinishHex();
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db != nullptr) {
            sqlite3_close_v2(db);
        }
    }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

// Runs a query of one integer or text result without changing the file. SQLITE_NOTADB and friends come
// back as the result code.
int QueryText(sqlite3* db, const char* sql, std::optional<std::string>& out) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        out = text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        out.reset();
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return rc;
}

using Kind = RecordDatabase::OpenError::Kind;

bool Refuse(RecordDatabase::OpenError& error, Kind kind, std::string message) {
    error.kind = kind;
    error.message = std::move(message);
    return false;
}

// Looks at an existing database without writing to it: it must be a SQLite file that is either empty or
// ours, made for the same wiring content and a schema we know.
bool Inspect(sqlite3* db, const std::string& path, const std::string& wiringHash, bool& fresh,
             RecordDatabase::OpenError& error) {
    std::optional<std::string> count;
    int rc = QueryText(db, "SELECT count(*) FROM sqlite_master", count);
    if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
        return Refuse(error, Kind::NotADatabase,
                      "The commissioning record " + path +
                          " is not a database; it was left as it is and no record is kept.");
    }
    if (rc != SQLITE_OK) {
        return Refuse(error, Kind::Failed,
                      "The commissioning record " + path + " cannot be read: " + Reason(db));
    }
    fresh = count == "0";
    if (fresh) {
        return true;
    }
    std::optional<std::string> hash;
    rc = QueryText(db, "SELECT value FROM meta WHERE key = 'wiring_hash'", hash);
    if (rc != SQLITE_OK || !hash) {
        return Refuse(
            error, Kind::NotADatabase,
            "The file " + path +
                " is not a Lumagrid commissioning record; it was left as it is and no record is kept.");
    }
    if (*hash != wiringHash) {
        return Refuse(
            error, Kind::OtherWiringFile,
            "The commissioning record " + path +
                " belongs to a different wiring file (or to an earlier version of this one); it was "
                "left as it is and no record is kept. Move it away to start a new record.");
    }
    std::optional<std::string> version;
    rc = QueryText(db, "SELECT value FROM meta WHERE key = 'schema_version'", version);
    int number = -1;
    if (rc == SQLITE_OK && version) {
        std::from_chars(version->data(), version->data() + version->size(), number);
    }
    if (number < 0) {
        return Refuse(error, Kind::NotADatabase,
                      "The commissioning record " + path + " has no schema version; it was left as it is.");
    }
    if (number > RecordDatabase::LatestSchemaVersion()) {
        return Refuse(error, Kind::NewerSchema,
                      "The commissioning record " + path +
                          " was written by a newer Lumagrid; it was left as it is and no record is kept.");
    }
    return true;
}

fs::path FolderOf(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Opens `name` (a path, or a "file:" address) with `flags` and looks at it without writing (Inspect).
// `databasePath` names the record in messages. False, with `error` filled, when it is refused.
bool OpenInspected(const std::string& name, int flags, const std::string& databasePath,
                   const std::string& wiringHash, Connection& connection, bool& fresh,
                   RecordDatabase::OpenError& error) {
    if (sqlite3_open_v2(name.c_str(), &connection.db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = {Kind::Failed,
                 "The commissioning record " + databasePath + " cannot be opened: " + Reason(connection.db),
                 databasePath};
        return false;
    }
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, 2000);
    return Inspect(connection.db, databasePath, wiringHash, fresh, error);
}

} // namespace

// --- Statement -------------------------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)),
      refusal_(std::move(other.refusal_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::BindReal(int index, double value) {
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

bool Statement::Step() {
    if (!refusal_.empty()) {
        throw DatabaseError(refusal_);
    }
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    std::string what = std::string("statement '") + sqlite3_sql(statement_) + "'";
    sqlite3_reset(statement_);
    Fail(db_, what);
}

void Statement::Run() {
    while (Step()) {
    }
    Reset();
}

void Statement::Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::Real(int column) const {
    return sqlite3_column_double(statement_, column);
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
    // An empty span has no data pointer; SQLite needs one to store a zero-length blob rather than NULL.
    static constexpr std::uint8_t kNothing = 0;
    const void* data = bytes.empty() ? &kNothing : bytes.data();
    if (sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, bytes + size};
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// --- RecordDatabase --------------------------------------------------------------------------------------

RecordDatabase::RecordDatabase(sqlite3* db, std::string path, std::string wiringHash)
    : db_(db), path_(std::move(path)), wiringHash_(std::move(wiringHash)) {}

RecordDatabase::~RecordDatabase() {
    sqlite3_close_v2(db_);
}

int RecordDatabase::LatestSchemaVersion() {
    return Migrations().empty() ? 0 : Migrations().back().version;
}

std::string RecordDatabase::BesidePath(const std::string& wiringPath) {
    return wiringPath + kSuffix;
}

std::string RecordDatabase::DataFolder() {
    // Nothing in the programs changes the environment, so reading it cannot race with a change.
    const char* xdg = std::getenv("XDG_DATA_HOME"); // NOLINT(concurrency-mt-unsafe)
    if (xdg != nullptr && xdg[0] == '/') {
        return (fs::path(xdg) / "lumagrid").string();
    }
    const char* home = std::getenv("HOME"); // NOLINT(concurrency-mt-unsafe)
    return (fs::path(home != nullptr ? home : "/") / ".local/share/lumagrid").string();
}

std::string RecordDatabase::DataFolderPath(const std::string& wiringPath) {
    // Several wiring files of the same name may live in read-only folders: the absolute path's hash keeps
    // their records apart.
    std::error_code ec;
    fs::path absolute = fs::absolute(wiringPath, ec);
    if (ec) {
        absolute = wiringPath;
    }
    const std::string tag = HashText(absolute.lexically_normal().string()).substr(0, 16);
    return (fs::path(DataFolder()) / (fs::path(wiringPath).filename().string() + "." + tag + kSuffix))
        .string();
}

std::optional<std::string> RecordDatabase::HashFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Sha256 sha;
    std::array<char, 65536> chunk{};
    while (in) {
        in.read(chunk.data(), chunk.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        sha.Update({reinterpret_cast<const std::uint8_t*>(chunk.data()), got});
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return sha.FinishHex();
}

std::unique_ptr<RecordDatabase> RecordDatabase::Open(const std::string& wiringPath, OpenError& error) {
    error = {};
    const std::optional<std::string> hash = HashFile(wiringPath);
    if (!hash) {
        error = {Kind::WiringUnreadable,
                 "The wiring file " + wiringPath + " cannot be read; no record is kept.",
                 {}};
        return nullptr;
    }
    const fs::path folder = FolderOf(wiringPath);
    if (FolderWritable(folder)) {
        return OpenAt(BesidePath(wiringPath), *hash, error);
    }
    std::error_code exists;
    if (fs::exists(BesidePath(wiringPath), exists)) {
        return OpenReadOnly(BesidePath(wiringPath), *hash, error);
    }
    std::error_code ec;
    fs::create_directories(DataFolder(), ec);
    if (!FolderWritable(DataFolder())) {
        error = {Kind::NoWritableFolder,
                 "Neither the wiring file's folder nor " + DataFolder() +
                     " can hold the commissioning record; no record is kept.",
                 DataFolder()};
        return nullptr;
    }
    return OpenAt(DataFolderPath(wiringPath), *hash, error);
}

std::unique_ptr<RecordDatabase> RecordDatabase::OpenAt(const std::string& databasePath,
                                                       const std::string& wiringHash, OpenError& error) {
    error = {};
    error.path = databasePath;
    UseDescriptionLocks();
    Connection connection;
    bool fresh = false;
    if (!OpenInspected(databasePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, databasePath, wiringHash,
                       connection, fresh, error)) {
        return nullptr;
    }
    std::unique_ptr<RecordDatabase> database(
        new RecordDatabase(connection.release(), databasePath, wiringHash));
    try {
        // FULL makes every commit reach the disk before it returns, WAL keeps that cheap.
        database->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        if (fresh) {
            database->Transaction([&] { database->CreateMeta(); });
        }
        database->Migrate();
    } catch (const DatabaseError& failure) {
        error = {Kind::Failed,
                 "The commissioning record " + databasePath + " cannot be prepared: " + failure.what(),
                 databasePath};
        return nullptr;
    }
    return database;
}

std::unique_ptr<RecordDatabase> RecordDatabase::OpenReadOnly(const std::string& databasePath,
                                                             const std::string& wiringHash,
                                                             OpenError& error) {
    UseDescriptionLocks();
    error = {};
    error.path = databasePath;
    // A record in a folder nobody can write to has no live writer (a writer needs its log beside it):
    // without a log it is read as an immutable file, since SQLite could not create the log's index there.
    const fs::path folder = FolderOf(databasePath);
    std::error_code ec;
    const bool immutable = ::access(folder.c_str(), W_OK) != 0 && !fs::exists(databasePath + "-wal", ec);
    const std::string name = immutable ? "file:" + UriPath(databasePath) + "?immutable=1" : databasePath;
    Connection file;
    bool fresh = false;
    if (!OpenInspected(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, databasePath, wiringHash, file, fresh,
                       error)) {
        return nullptr;
    }
    Connection memory;
    if (sqlite3_open_v2(":memory:", &memory.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = {Kind::Failed, "No memory for reading the commissioning record " + databasePath,
                 databasePath};
        return nullptr;
    }
    sqlite3_extended_result_codes(memory.db, 1);
    if (!fresh) {
        sqlite3_backup* copy = sqlite3_backup_init(memory.db, "main", file.db, "main");
        const int rc = copy != nullptr ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE) {
            error = {Kind::Failed,
                     "The commissioning record " + databasePath + " cannot be read: " + Reason(memory.db),
                     databasePath};
            return nullptr;
        }
    }
    std::unique_ptr<RecordDatabase> database(new RecordDatabase(memory.release(), databasePath, wiringHash));
    try {
        // The copy carries the file's write-ahead-log mode in its header, which a database in memory
        // cannot have: until it is switched, SQLite takes the copy for read-only.
        database->Exec("PRAGMA journal_mode=MEMORY");
        if (fresh) {
            database->CreateMeta();
        }
        database->Migrate();
    } catch (const DatabaseError& failure) {
        error = {Kind::Failed,
                 "The commissioning record " + databasePath + " cannot be read: " + failure.what(),
                 databasePath};
        return nullptr;
    }
    // From here on, the copy refuses changes.
    database->readOnly_ = true;
    return database;
}

void RecordDatabase::CreateMeta() {
    Exec("CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    SetMeta("schema_version", "0");
    SetMeta("wiring_hash", wiringHash_);
}

void RecordDatabase::Migrate() {
    const std::optional<std::string> version = Meta("schema_version");
    int current = 0;
    if (version) {
        std::from_chars(version->data(), version->data() + version->size(), current);
    }
    for (const Migration& migration : Migrations()) {
        if (migration.version <= current) {
            continue;
        }
        Transaction([&] {
            Exec(migration.sql);
            SetMeta("schema_version", std::to_string(migration.version));
        });
        current = migration.version;
    }
    schemaVersion_ = current;
}

void RecordDatabase::Exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message != nullptr ? message : Reason(db_);
        sqlite3_free(message);
        throw DatabaseError("'" + text.substr(0, 60) + "': " + reason);
    }
}

Statement RecordDatabase::Prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        Fail(db_, "prepare '" + std::string(sql.substr(0, 60)) + "'");
    }
    std::string refusal;
    if (readOnly_ && sqlite3_stmt_readonly(statement) == 0) {
        refusal = "The commissioning record " + path_ +
                  " is read-only (its folder cannot be written); nothing was saved.";
    }
    return Statement(db_, statement, std::move(refusal));
}

std::int64_t RecordDatabase::DataVersion() {
    Statement version = Prepare("PRAGMA data_version");
    return version.Step() ? version.Int(0) : 0;
}

std::optional<std::string> RecordDatabase::Meta(std::string_view key) {
    Statement query = Prepare("SELECT value FROM meta WHERE key = ?1");
    query.Bind(1, key);
    if (!query.Step()) {
        return std::nullopt;
    }
    return query.Text(0);
}

void RecordDatabase::SetMeta(std::string_view key, std::string_view value) {
    Prepare(
        "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .Bind(1, key)
        .Bind(2, value)
        .Run();
}

// --- PortRecordTable -------------------------------------------------------------------------------------

const char* SourceKey(MarkSource source) {
    return source == MarkSource::Phone ? "phone" : "desk";
}

namespace {

constexpr const char* kMarkColumns =
    "SELECT controller, physical_port, status, note, counted_lights, time, operator, source FROM port_mark ";

PortRecord ReadRecord(const Statement& row) {
    PortRecord record;
    record.controller = static_cast<std::int32_t>(row.Int(0));
    record.physicalPort = static_cast<std::int32_t>(row.Int(1));
    const std::int64_t status = row.Int(2);
    record.status = status == 1 ? PortStatus::Ok : status == 2 ? PortStatus::Fault : PortStatus::Untested;
    record.note = row.Text(3);
    if (!row.IsNull(4)) {
        record.countedLights = static_cast<std::int32_t>(row.Int(4));
    }
    record.time = row.Int(5);
    record.operatorName = row.Text(6);
    record.source = row.Text(7) == "phone" ? MarkSource::Phone : MarkSource::Desk;
    return record;
}

std::vector<PortRecord> ReadAll(Statement& query) {
    std::vector<PortRecord> records;
    while (query.Step()) {
        records.push_back(ReadRecord(query));
    }
    return records;
}

} // namespace

PortRecordTable::PortRecordTable(RecordDatabase& database)
    : database_(database),
      put_(database.Prepare(
          "INSERT INTO port_mark "
          "(controller, physical_port, status, note, counted_lights, time, operator, source) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")),
      get_(database.Prepare(std::string(kMarkColumns) +
                            "WHERE controller = ?1 AND physical_port = ?2 ORDER BY id DESC LIMIT 1")) {}

void PortRecordTable::Put(const PortRecord& record) {
    put_.Bind(1, record.controller)
        .Bind(2, record.physicalPort)
        .Bind(3, static_cast<std::int64_t>(record.status));
    put_.Bind(4, record.note);
    if (record.countedLights) {
        put_.Bind(5, *record.countedLights);
    } else {
        put_.BindNull(5);
    }
    put_.Bind(6, record.time).Bind(7, record.operatorName).Bind(8, SourceKey(record.source));
    put_.Run();
}

std::optional<PortRecord> PortRecordTable::Get(std::int32_t controller, std::int32_t physicalPort) {
    get_.Bind(1, controller).Bind(2, physicalPort);
    std::optional<PortRecord> record;
    if (get_.Step()) {
        record = ReadRecord(get_);
    }
    get_.Reset();
    return record;
}

std::vector<PortRecord> PortRecordTable::All() {
    Statement latest =
        database_.Prepare(std::string(kMarkColumns) +
                          "WHERE id IN (SELECT max(id) FROM port_mark GROUP BY controller, physical_port) "
                          "ORDER BY controller, physical_port");
    return ReadAll(latest);
}

std::vector<PortRecord> PortRecordTable::History(std::int32_t controller, std::int32_t physicalPort) {
    Statement marks = database_.Prepare(std::string(kMarkColumns) +
                                        "WHERE controller = ?1 AND physical_port = ?2 ORDER BY id");
    marks.Bind(1, controller).Bind(2, physicalPort);
    return ReadAll(marks);
}

std::vector<PortRecord> PortRecordTable::AllMarks() {
    Statement marks = database_.Prepare(std::string(kMarkColumns) + "ORDER BY controller, physical_port, id");
    return ReadAll(marks);
}

void PortRecordTable::Remove(std::int32_t controller, std::int32_t physicalPort) {
    database_.Prepare("DELETE FROM port_mark WHERE controller = ?1 AND physical_port = ?2")
        .Bind(1, controller)
        .Bind(2, physicalPort)
        .Run();
}

} // namespace lumagrid::commissioning
