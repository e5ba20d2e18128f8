#include "commissioning/record_db.h"

#include "commissioning/record_migrations.h"
#include "commissioning/sha256.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

} // namespace

// --- Statement -------------------------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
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
    fs::path folder = fs::path(wiringPath).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (FolderWritable(folder)) {
        return OpenAt(BesidePath(wiringPath), *hash, error);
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
    Connection connection;
    const int rc = sqlite3_open_v2(databasePath.c_str(), &connection.db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = {Kind::Failed,
                 "The commissioning record " + databasePath + " cannot be opened: " + Reason(connection.db),
                 databasePath};
        return nullptr;
    }
    sqlite3_extended_result_codes(connection.db, 1);
    sqlite3_busy_timeout(connection.db, 2000);
    bool fresh = false;
    if (!Inspect(connection.db, databasePath, wiringHash, fresh, error)) {
        return nullptr;
    }
    std::unique_ptr<RecordDatabase> database(
        new RecordDatabase(connection.release(), databasePath, wiringHash));
    try {
        // FULL makes every commit reach the disk before it returns, WAL keeps that cheap.
        database->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
        if (fresh) {
            database->Transaction([&] {
                database->Exec("CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
                database->SetMeta("schema_version", "0");
                database->SetMeta("wiring_hash", wiringHash);
            });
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
    return Statement(db_, statement);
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

PortRecordTable::PortRecordTable(RecordDatabase& database)
    : database_(database),
      put_(database.Prepare("INSERT OR REPLACE INTO port_record "
                            "(controller, physical_port, status, note, counted_lights, time, operator) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
      get_(database.Prepare("SELECT controller, physical_port, status, note, counted_lights, time, operator "
                            "FROM port_record WHERE controller = ?1 AND physical_port = ?2")) {}

namespace {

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
    return record;
}

} // namespace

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
    put_.Bind(6, record.time).Bind(7, record.operatorName);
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
    Statement all = database_.Prepare("SELECT controller, physical_port, status, note, counted_lights, time, "
                                      "operator FROM port_record ORDER BY controller, physical_port");
    std::vector<PortRecord> records;
    while (all.Step()) {
        records.push_back(ReadRecord(all));
    }
    return records;
}

void PortRecordTable::Remove(std::int32_t controller, std::int32_t physicalPort) {
    database_.Prepare("DELETE FROM port_record WHERE controller = ?1 AND physical_port = ?2")
        .Bind(1, controller)
        .Bind(2, physicalPort)
        .Run();
}

} // namespace lumagrid::commissioning
