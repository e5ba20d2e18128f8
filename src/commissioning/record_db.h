#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumagrid::commissioning {

// A failure of the record database after it was opened: a statement that could not be prepared or run
// (disk full, the file removed under us, a constraint). The message names the statement's purpose and
// SQLite's own reason.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement of a RecordDatabase. Parameters are numbered from 1 as in SQL ("?1", "?2"),
// result columns from 0. Step() runs it until the next row; Reset() makes it ready to run again with new
// parameters, so that a statement used per mark is prepared once. Move-only; it must not outlive its
// database.
class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindReal(int index, double value);
    Statement& BindNull(int index);
    Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);

    // True while a row is ready, false once the statement is done. Throws DatabaseError on failure.
    bool Step();
    // Runs a statement that returns no row (INSERT, UPDATE, DELETE) to its end, then resets it.
    void Run();
    void Reset();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    friend class RecordDatabase;
    Statement(sqlite3* db, sqlite3_stmt* statement, std::string refusal)
        : db_(db), statement_(statement), refusal_(std::move(refusal)) {}
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::string refusal_; // non-empty: a change to a read-only record, refused with this reason
};

// The state of one port of the installation as the commissioning desk records it.
enum class PortStatus : std::int32_t { Untested = 0, Ok = 1, Fault = 2 };

// Where a mark was made.
enum class MarkSource : std::int32_t { Desk = 0, Phone = 1 };
// "desk", "phone": the record's and the reports' words.
const char* SourceKey(MarkSource source);

// One mark of one port. A port is named by its controller index (0-based, file order) and its
// physical port (0-based, the port's position on the controller and on the wire); both are what the
// wiring file says, so a record stays attached to the same socket whatever the windows show.
struct PortRecord {
    std::int32_t controller = 0;
    std::int32_t physicalPort = 0;
    PortStatus status = PortStatus::Untested;
    std::string note;
    // The light count the installer counted, when it differs from the file's; nullopt when not given.
    std::optional<std::int32_t> countedLights;
    std::int64_t time = 0; // seconds since 1970 (UTC) the mark was made
    std::string operatorName;
    MarkSource source = MarkSource::Desk;
};

// The commissioning record of one wiring file: a SQLite database "NAME.lpx.commissioning.sqlite" beside
// the wiring file, or, when that folder is not writable, in the user's data folder
// ($XDG_DATA_HOME/lumagrid, else ~/.local/share/lumagrid).
//
// The database holds a `meta` table (key/value text) with the schema version and the SHA-256 of the wiring
// file's content it belongs to. Opening refuses, without writing anything to it, a database made for
// other content, a file that is not a SQLite database, one with foreign tables and no `meta`, and one
// whose schema is newer than this program knows.
//
// Every change is its own transaction and committed before the call returns; the journal is a write-ahead
// log with synchronous=FULL, so a mark that was reported saved survives a killed process or a power cut.
//
// Schema migrations: the schema version is the number of migrations applied. Each migration is a piece
// of SQL run in one transaction together with the new version number, in order, when a database is
// opened; they are listed in record_migrations.cpp. To add a table, append a migration there (never
// change or reorder one that has shipped) and give the table its own small class that takes a
// RecordDatabase& and uses Exec/Prepare, as PortRecordTable below does.
//
// Threads: a RecordDatabase and its statements belong to the thread that opened it (the user-interface
// thread in the application); nothing here takes a lock.
class RecordDatabase {
public:
    // Why Open failed. `message` is one sentence for the operator (English, UTF-8, names the file).
    struct OpenError {
        enum class Kind {
            None,
            WiringUnreadable,
            NoWritableFolder,
            NotADatabase,
            OtherWiringFile,
            NewerSchema,
            Failed
        };
        Kind kind = Kind::None;
        std::string message;
        std::string path; // the database file concerned (empty when none was chosen)
    };

    // Opens or creates the record of `wiringPath`: beside it when its folder is writable, else in the
    // data folder. A record that already lies beside a wiring file whose folder cannot be written is
    // opened read-only (readOnly(): its marks are shown, new ones cannot be kept), never forked into the
    // data folder. Returns nullptr and fills `error` when the wiring file cannot be read, when no
    // folder can hold the database, or when the database found is refused (then the file is left as it
    // was, and no other place is tried: a refused record must be looked at, not silently forked).
    static std::unique_ptr<RecordDatabase> Open(const std::string& wiringPath, OpenError& error);
    // Opens or creates the database at `databasePath` for the wiring content with hash `wiringHash`
    // (hex). lumagrid-cli's --db and the tests use it; the same refusals apply.
    static std::unique_ptr<RecordDatabase> OpenAt(const std::string& databasePath,
                                                  const std::string& wiringHash, OpenError& error);
    // Reads the record at `databasePath` without writing anything to it or beside it, whatever its
    // folder allows: the record is copied into memory (brought to the latest schema there) and the file
    // is closed again. An empty file reads as a record without marks. The same refusals as OpenAt apply.
    // Changes made to the copy are lost with it: reports and read-only records use it.
    static std::unique_ptr<RecordDatabase> OpenReadOnly(const std::string& databasePath,
                                                        const std::string& wiringHash, OpenError& error);

    // Where the record of `wiringPath` lives beside it, and in the data folder.
    static std::string BesidePath(const std::string& wiringPath);
    static std::string DataFolderPath(const std::string& wiringPath);
    // The user's data folder for Lumagrid (not created here).
    static std::string DataFolder();
    // Lower-case hex SHA-256 of a file's bytes; nullopt when it cannot be read.
    static std::optional<std::string> HashFile(const std::string& path);

    // The schema version this program writes (the number of known migrations).
    static int LatestSchemaVersion();

    ~RecordDatabase();
    RecordDatabase(const RecordDatabase&) = delete;
    RecordDatabase& operator=(const RecordDatabase&) = delete;

    const std::string& path() const { return path_; }
    const std::string& wiringHash() const { return wiringHash_; }
    int schemaVersion() const { return schemaVersion_; }
    // True for a copy made by OpenReadOnly: a prepared statement that would change it throws
    // DatabaseError when run, so that no caller believes a change was kept.
    bool readOnly() const { return readOnly_; }

    // Runs SQL without results (may hold several statements). Throws DatabaseError.
    void Exec(std::string_view sql);
    // Prepares one statement. Throws DatabaseError.
    Statement Prepare(std::string_view sql);

    // Runs `body` in one transaction: committed when it returns, rolled back when it throws (and the
    // exception passes on). For changes that must land together; single statements need none.
    template <typename Body> void Transaction(Body&& body) {
        Exec("BEGIN IMMEDIATE");
        try {
            body();
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
        Exec("COMMIT");
    }

    // A number that changes whenever another connection (another program, or another RecordDatabase of
    // this one) commits a change to the record, and not for this connection's own changes: a desk
    // compares it to know that marks were made elsewhere. Throws DatabaseError.
    std::int64_t DataVersion();

    // Reads and writes a `meta` value.
    std::optional<std::string> Meta(std::string_view key);
    void SetMeta(std::string_view key, std::string_view value);

private:
    RecordDatabase(sqlite3* db, std::string path, std::string wiringHash);
    // The `meta` table of a new record: schema version 0 and the wiring file's hash.
    void CreateMeta();
    void Migrate();

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string wiringHash_;
    int schemaVersion_ = 0;
    bool readOnly_ = false;
};

// The marks of a RecordDatabase (table `port_mark`). Every mark is kept: a port's state is its latest
// mark, the earlier ones are its history. A port without a mark is untested.
class PortRecordTable {
public:
    explicit PortRecordTable(RecordDatabase& database);

    // Adds a mark to its port (controller, physicalPort); it becomes the port's state. Committed on
    // return. Throws DatabaseError.
    void Put(const PortRecord& record);
    // The latest mark of one port, or nullopt when it has none.
    std::optional<PortRecord> Get(std::int32_t controller, std::int32_t physicalPort);
    // The latest mark of every marked port, ordered by controller, then physical port.
    std::vector<PortRecord> All();
    // Every mark of one port, the oldest first.
    std::vector<PortRecord> History(std::int32_t controller, std::int32_t physicalPort);
    // Every mark of every port, by controller, then physical port, each port's oldest first.
    std::vector<PortRecord> AllMarks();
    // Forgets every mark of a port (it is untested again).
    void Remove(std::int32_t controller, std::int32_t physicalPort);

private:
    RecordDatabase& database_;
    Statement put_;
    Statement get_;
};

} // namespace lumagrid::commissioning
