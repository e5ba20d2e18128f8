/*
 * Exercises the SQLite record that keeps an installer's marks for one wiring file and is tied to
 * that file by a hash of its content. The fixture writes a small wiring file into a temporary
 * directory and points the data folder there, and the tests then open the record by the wiring
 * file's path. A record closes when its pointer leaves scope, so blocks mark where one connection
 * ends before the files are compared or opened again. Tests about crashes, other programs and
 * missing write access fork a child that opens its own connection and reports by exit code or is
 * killed. The parent waits for the child before it judges what was left on disk.
 */
#include "commissioning/record_db.h"
#include "commissioning/sha256.h"

#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumagrid::commissioning {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Kind = RecordDatabase::OpenError::Kind;

// Reads the whole file unaltered, so that two readings can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's content. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the next opening sees all the bytes.
void Spit(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One controller with one port. The number of lights is what sets two wiring files apart: 10 and
// 11 lights give different content and so different hashes.
testing::WiringSpec SmallSpec(int lights) {
    testing::WiringSpec spec;
    testing::PortSpec port;
    port.lights = testing::RowOfLights(lights, 0, 0, spec.width);
    spec.controllers.push_back({{'C'}, {port}});
    return spec;
}

class RecordDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring = dir.File("hall.lpx");
        testing::WriteWiringFile(wiring, SmallSpec(10));
        // Children inherit this setting, so parent and child work out the same fallback path.
        setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    }

    // A failure is noted with the record's own message but does not stop the test, so callers
    // assert that the pointer is not null before using it.
    std::unique_ptr<RecordDatabase> OpenOk() {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        EXPECT_NE(database, nullptr) << error.message;
        return database;
    }

    TempDir dir;
    fs::path wiring;
};

TEST(Sha256Test, KnownDigests) {
    // The lengths reach different paths through the padding. The empty input is padding only. 56
    // bytes plus the marker byte and the 8-byte length make 65, one more than a block of 64, so a
    // second block is needed. 1000 bytes are 15 full blocks with 40 bytes left over.
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& c : cases) {
        Sha256 sha;
        sha.Update({reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size()});
        EXPECT_EQ(sha.FinishHex(), c.digest) << c.input.size() << " bytes";
    }
}

TEST_F(RecordDbTest, CreatesBesideTheWiringFileWithMetaAndLatestSchema) {
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->path(), wiring.string() + ".commissioning.sqlite");
    EXPECT_TRUE(fs::exists(database->path()));
    EXPECT_EQ(database->schemaVersion(), RecordDatabase::LatestSchemaVersion());
    // This stored hash is what ties the record to its wiring file: once the file's content
    // changes, the two no longer agree and opening is refused.
    EXPECT_EQ(database->Meta("wiring_hash"), RecordDatabase::HashFile(wiring.string()));
    EXPECT_EQ(database->Meta("schema_version"), std::to_string(RecordDatabase::LatestSchemaVersion()));
    Statement mode = database->Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
}

TEST_F(RecordDbTest, RecordsRoundTripAndReplace) {
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    PortRecordTable table(*database);
    // A port that was never marked gives an empty optional, not a record with default values.
    EXPECT_FALSE(table.Get(0, 3));
    // The fields are controller, physical port, status, note, counted lights, time and operator.
    table.Put({0, 3, PortStatus::Fault, "light 7 dark", 9, 1700000000, "Li Wei"});
    table.Put({1, 0, PortStatus::Ok, "", std::nullopt, 1700000100, "Li Wei"});
    auto got = table.Get(0, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, PortStatus::Fault);
    EXPECT_EQ(got->note, "light 7 dark");
    EXPECT_EQ(got->countedLights, 9);
    EXPECT_EQ(got->time, 1700000000);
    EXPECT_EQ(got->operatorName, "Li Wei");
    // A second mark for the same port. The new mark stands alone: its missing count must not be
    // filled in from the 9 of the earlier one.
    table.Put({0, 3, PortStatus::Ok, "mended", std::nullopt, 1700000200, "Zhang"});
    got = table.Get(0, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, PortStatus::Ok);
    EXPECT_FALSE(got->countedLights);
    const auto all = table.All();
    // Three marks on two ports give two entries, ordered by controller.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].controller, 0);
    EXPECT_EQ(all[1].controller, 1);
    table.Remove(0, 3);
    EXPECT_FALSE(table.Get(0, 3));
}

// A mark that returned is on disk: the process is killed right after it, without closing anything.
TEST_F(RecordDbTest, MarkSurvivesAKilledProcess) {
    // The fork comes before this process opens the record, because an SQLite connection must not
    // be used across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        if (!database) {
            _exit(3);
        }
        PortRecordTable table(*database);
        table.Put({0, 0, PortStatus::Ok, "checked", std::nullopt, 42, "op"});
        // SIGKILL cannot be caught, so no destructor runs and the log is not folded into the
        // database by an orderly close. The parent's opening has to recover the mark from whatever
        // files remain.
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died from the signal. Exit code 3 would mean that the record did not
    // open, and then the checks below would say nothing about the mark.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    const auto got = PortRecordTable(*database).Get(0, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, PortStatus::Ok);
    EXPECT_EQ(got->note, "checked");
}

// What else in the marking process touches the record's files while it runs: a file dialog or a
// file-type sniffer opening and closing them, or a second reader of the record in the same process.
enum class Touch { DatabaseFile, LogFiles, SecondReader };

// The name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores and must differ between cases.
struct TouchCase {
    const char* name;
    Touch touch;
};

class RecordSharedTest : public RecordDbTest, public ::testing::WithParamInterface<TouchCase> {};

// One byte over a pipe: each side waits for the other's step.
void Signal(int fd) {
    // A failed write ends the process at once, because the other side would go on waiting for a
    // step that is never announced.
    const char byte = 1;
    if (::write(fd, &byte, 1) != 1) {
        _exit(10);
    }
}

bool Await(int fd) {
    // Blocks until the other side has written; false means that read delivered no byte.
    char byte = 0;
    return ::read(fd, &byte, 1) == 1;
}

// Runs in the marking child while its own connection is open. Each case must have closed again
// whatever it opened by the time this returns, since the closing is what could disturb the
// connection.
void TouchRecord(Touch touch, const std::string& wiring, const std::string& dbPath) {
    switch (touch) {
    case Touch::DatabaseFile:
    case Touch::LogFiles:
        for (const char* suffix : touch == Touch::DatabaseFile ? std::vector<const char*>{""}
                                                               : std::vector<const char*>{"-wal", "-shm"}) {
            // On POSIX systems, closing any descriptor of a file drops all the record locks the
            // process holds on that file, even those taken through another descriptor. A plain
            // open and close here can therefore strip the running SQLite connection of its locks
            // without it noticing.
            const int fd = ::open((dbPath + suffix).c_str(), O_RDONLY | O_CLOEXEC);
            // A file that is not there is passed over.
            if (fd >= 0) {
                char head[16];
                (void)!::read(fd, head, sizeof head);
                ::close(fd);
            }
        }
        break;
    case Touch::SecondReader: {
        RecordDatabase::OpenError error;
        // A second connection within the same process. It reads the marks and is closed at the end
        // of this case, while the first connection stays open.
        auto reader = RecordDatabase::Open(wiring, error);
        if (!reader) {
            _exit(5);
        }
        (void)PortRecordTable(*reader).All();
        break;
    }
    }
}

// The marking program keeps the record open while its own code touches the record's files; another
// program then opens and closes the record (a report, a second window) and the marking program goes on
// marking until it is killed. Every mark must be in the record, and the log must not have been taken
// away from under the running program.
TEST_P(RecordSharedTest, NoMarkIsLostWhenAnotherProgramClosesTheRecord) {
    // Worked out before the fork, so both processes have the path.
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    int toParent[2];
    int toChild[2];
    // One pipe for each direction, made before the fork so that both processes inherit them.
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        if (!database) {
            _exit(3);
        }
        PortRecordTable table(*database);
        // The first mark is committed before the touch, so the log is in use by the time the files
        // are opened and closed.
        table.Put({0, 0, PortStatus::Ok, "before", std::nullopt, 1, "op"});
        TouchRecord(GetParam().touch, wiring.string(), dbPath);
        Signal(toParent[1]);
        // The child stays alive here with its connection open while the parent opens and closes
        // the record.
        if (!Await(toChild[0])) {
            _exit(6);
        }
        table.Put({0, 1, PortStatus::Fault, "after", std::nullopt, 2, "op"});
        table.Put({0, 2, PortStatus::Ok, "last", std::nullopt, 3, "op"});
        std::raise(SIGKILL);
        _exit(4);
    }
    ASSERT_TRUE(Await(toParent[0]));
    {
        // Plays the other program. SQLite folds the log into the database and deletes it when the
        // last connection closes, and it tells by the locks whether others remain. Had the child's
        // locks been lost, this closing would take the log away from it.
        auto other = OpenOk();
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(PortRecordTable(*other).All().size(), 1U);
    }
    // Checked while the child still waits, so its writer is certainly running and the log must
    // still be there.
    EXPECT_TRUE(fs::exists(dbPath + "-wal")) << "the log was removed while its writer runs";
    // Only now may the child make its other two marks, after the parent's connection is gone.
    Signal(toChild[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    const auto all = PortRecordTable(*database).All();
    // The marks come back in port order: "before" on port 0, "after" on port 1 and "last" on port
    // 2.
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1].note, "after");
    EXPECT_EQ(all[2].note, "last");
}

// Each kind of touch becomes a test of its own, named after its case, for example one ending in
// /LogFilesOpenedAndClosed.
INSTANTIATE_TEST_SUITE_P(Touches, RecordSharedTest,
                         ::testing::Values(TouchCase{"DatabaseFileOpenedAndClosed", Touch::DatabaseFile},
                                           TouchCase{"LogFilesOpenedAndClosed", Touch::LogFiles},
                                           TouchCase{"SecondReaderInTheProcess", Touch::SecondReader}),
                         [](const ::testing::TestParamInfo<TouchCase>& row) { return row.param.name; });

TEST_F(RecordDbTest, RecordOfAnotherWiringFileIsRefusedAndLeftUntouched) {
    {
        auto database = OpenOk();
        ASSERT_NE(database, nullptr);
        PortRecordTable(*database).Put({0, 0, PortStatus::Ok, "", std::nullopt, 1, "op"});
    }
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    // Taken after the block has closed the record, so the mark is in the database file itself and
    // not waiting in a log.
    const std::string before = Slurp(dbPath);
    testing::WriteWiringFile(wiring, SmallSpec(11)); // the file was edited: other content
    RecordDatabase::OpenError error;
    EXPECT_EQ(RecordDatabase::Open(wiring.string(), error), nullptr);
    EXPECT_EQ(error.kind, Kind::OtherWiringFile);
    EXPECT_NE(error.message.find("different wiring file"), std::string::npos) << error.message;
    // The message must give the record's path, so the user can tell which file is in the way.
    EXPECT_NE(error.message.find(dbPath), std::string::npos) << error.message;
    EXPECT_EQ(Slurp(dbPath), before);
}

TEST_F(RecordDbTest, RefusedFilesAreLeftAsTheyAre) {
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    // The third case begins like a real database and goes wrong only afterwards. Its length of 16
    // is given because the header's closing zero byte belongs to it: 15 characters and the zero.
    // Without the length, the string would end before that byte.
    const struct {
        const char* name;
        std::string bytes;
        Kind kind;
    } cases[] = {
        {"text", "these are not the records you are looking for\n", Kind::NotADatabase},
        {"binary", std::string(4096, '\x5A'), Kind::NotADatabase},
        {"sqlite_header_then_garbage", std::string("SQLite format 3\0", 16) + std::string(2000, '\x01'),
         Kind::NotADatabase},
    };
    for (const auto& c : cases) {
        // Each case overwrites the file of the one before, which works because a refused opening
        // leaves nothing behind.
        Spit(dbPath, c.bytes);
        RecordDatabase::OpenError error;
        EXPECT_EQ(RecordDatabase::Open(wiring.string(), error), nullptr) << c.name;
        EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
        EXPECT_FALSE(error.message.empty());
        EXPECT_EQ(Slurp(dbPath), c.bytes) << c.name;
        // No log beside the file shows that it was not switched to write-ahead logging before it
        // was refused.
        EXPECT_FALSE(fs::exists(dbPath + "-wal")) << c.name;
    }
}

TEST_F(RecordDbTest, ForeignSqliteDatabaseAndNewerSchemaAreRefused) {
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &raw), SQLITE_OK);
    // A sound SQLite file, but with a table of someone else's. It is refused with the same kind as
    // a file that is no database at all, and no tables are added to it.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE songs (title TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    RecordDatabase::OpenError error;
    EXPECT_EQ(RecordDatabase::Open(wiring.string(), error), nullptr);
    EXPECT_EQ(error.kind, Kind::NotADatabase) << error.message;

    // The foreign file has to go first, or the next opening would be refused again instead of
    // creating a record.
    fs::remove(dbPath);
    {
        auto database = OpenOk();
        ASSERT_NE(database, nullptr);
        // One above the latest version this program knows. The block then closes the record, so
        // the snapshot below holds the raised number.
        database->SetMeta("schema_version", std::to_string(RecordDatabase::LatestSchemaVersion() + 1));
    }
    const std::string before = Slurp(dbPath);
    EXPECT_EQ(RecordDatabase::Open(wiring.string(), error), nullptr);
    EXPECT_EQ(error.kind, Kind::NewerSchema) << error.message;
    EXPECT_EQ(Slurp(dbPath), before);
}

// A database at an older schema (only `meta`, version 0) is brought up to date on opening.
TEST_F(RecordDbTest, OlderSchemaIsMigrated) {
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &raw), SQLITE_OK);
    // The hash has to be the right one, or the opening would be refused as belonging to another
    // wiring file before the schema mattered.
    const std::string sql = "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                            "INSERT INTO meta VALUES ('schema_version', '0'), ('wiring_hash', '" +
                            *RecordDatabase::HashFile(wiring.string()) + "');";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->schemaVersion(), RecordDatabase::LatestSchemaVersion());
    // Storing a mark works only if the migration created the tables for it, as the old file had
    // nothing but meta.
    PortRecordTable(*database).Put({2, 5, PortStatus::Ok, "", std::nullopt, 1, ""});
    EXPECT_TRUE(PortRecordTable(*database).Get(2, 5));
}

// Root writes into a folder whatever its mode says, so the check runs as an unprivileged user then.
TEST_F(RecordDbTest, ReadOnlyFolderFallsBackToTheDataFolder) {
    // Made now, while the folder above can still be written, and open to all users because the
    // child may run under another user id.
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::all);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The wiring file stays readable for all, since opening the record has to hash its content.
    fs::permissions(wiring, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // No one keeps write access to the folder, so no record can be created beside the wiring file.
    // The execute bits stay, because without them the child could not reach the wiring file or the
    // data folder inside.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first: once the user id is given up, the process no longer has the
        // right to change its group. This happens in a child because the test process could not
        // take its own privileges back.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        if (!database) {
            _exit(11);
        }
        // Every step has its own exit code, so the parent's failure shows where it stopped: 10 for
        // the change of user, 11 for the opening, 12 for the wrong place.
        if (database->path() != RecordDatabase::DataFolderPath(wiring.string())) {
            _exit(12);
        }
        PortRecordTable(*database).Put({0, 0, PortStatus::Ok, "", std::nullopt, 1, ""});
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write access is restored before the child's result is checked, so the folder can be cleared
    // even when one of those checks ends the test.
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(RecordDatabase::BesidePath(wiring.string())));
    const std::string fallback = RecordDatabase::DataFolderPath(wiring.string());
    // The fallback sits in a "lumagrid" folder below XDG_DATA_HOME, which the fixture set to the
    // temporary data folder.
    EXPECT_EQ(fs::path(fallback).parent_path(), data / "lumagrid");
    EXPECT_TRUE(fs::exists(fallback));
}

// A record already beside a wiring file whose folder cannot be written is read, never forked into the
// data folder: its marks are there, nothing new is written anywhere.
TEST_F(RecordDbTest, RecordInAReadOnlyFolderIsReadNotForked) {
    {
        auto database = OpenOk();
        ASSERT_NE(database, nullptr);
        PortRecordTable(*database).Put({0, 0, PortStatus::Ok, "first", std::nullopt, 1, "op"});
        PortRecordTable(*database).Put({0, 1, PortStatus::Fault, "second", std::nullopt, 2, "op"});
    }
    const std::string beside = RecordDatabase::BesidePath(wiring.string());
    // Both marks were committed and the record closed, so the database file alone holds them.
    const std::string before = Slurp(beside);
    fs::create_directories(dir.path() / "data");
    // The data folder is left writable on purpose: a copy there would be possible, so its absence
    // at the end means something.
    fs::permissions(dir.path() / "data", fs::perms::all);
    fs::permissions(wiring, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Neither the record nor its folder can be written now, so SQLite cannot create its log files
    // there either.
    fs::permissions(beside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        if (!database) {
            std::fprintf(stderr, "%s\n", error.message.c_str());
            _exit(11);
        }
        // Both must hold: the record beside the wiring file was chosen, and it knows that it
        // cannot be written.
        if (database->path() != RecordDatabase::BesidePath(wiring.string()) || !database->readOnly()) {
            _exit(12);
        }
        if (PortRecordTable(*database).All().size() != 2) {
            _exit(13);
        }
        // A mark cannot be kept: it is refused, not taken into a copy that vanishes.
        try {
            // Put has to throw here. If it returns, the child exits with 14; if it throws for a
            // reason other than the record being read-only, with 15.
            PortRecordTable(*database).Put({0, 2, PortStatus::Ok, "", std::nullopt, 3, "op"});
            _exit(14);
        } catch (const DatabaseError& refused) {
            _exit(std::string(refused.what()).find("read-only") != std::string::npos ? 0 : 15);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same bytes as before the child ran, and no record in the data folder, so the marks still
    // live in one place only.
    EXPECT_EQ(Slurp(beside), before);
    EXPECT_FALSE(fs::exists(RecordDatabase::DataFolderPath(wiring.string())));
}

// Reading never writes: an old record stays at its schema (it is brought up to date in memory only),
// and an empty file stays empty and reads as a record without marks.
TEST_F(RecordDbTest, ReadOnlyOpeningWritesNothing) {
    const std::string dbPath = RecordDatabase::BesidePath(wiring.string());
    // Read-only opening takes the record's path and the expected hash instead of the wiring file's
    // path, so the hash is worked out here and also written into the handmade record.
    const std::string hash = *RecordDatabase::HashFile(wiring.string());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &raw), SQLITE_OK);
    // A record at schema version 1, written by hand. Its port_record table is keyed by controller
    // and port and so has room for just one mark per port. The row is for controller 0, port 2,
    // with 11 counted lights and time 5.
    const std::string sql =
        "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "INSERT INTO meta VALUES ('schema_version', '1'), ('wiring_hash', '" +
        hash +
        "');"
        "CREATE TABLE port_record (controller INTEGER NOT NULL, physical_port INTEGER NOT NULL,"
        " status INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', counted_lights INTEGER,"
        " time INTEGER NOT NULL, operator TEXT NOT NULL DEFAULT '', PRIMARY KEY (controller, physical_port));"
        "INSERT INTO port_record VALUES (0, 2, 2, 'old fault', 11, 5, 'Li Wei');";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const std::string before = Slurp(dbPath);
    {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::OpenReadOnly(dbPath, hash, error);
        ASSERT_NE(database, nullptr) << error.message;
        EXPECT_TRUE(database->readOnly());
        // Asking for all marks goes through the current schema, so the old row appears only if it
        // was carried over in memory.
        const auto marks = PortRecordTable(*database).AllMarks();
        ASSERT_EQ(marks.size(), 1U);
        EXPECT_EQ(marks[0].note, "old fault");
        EXPECT_EQ(marks[0].countedLights, std::optional<std::int32_t>(11));
    }
    // The old fault was read through the current schema, yet the file still holds its version 1
    // bytes.
    EXPECT_EQ(Slurp(dbPath), before);
    EXPECT_FALSE(fs::exists(dbPath + "-wal"));

    // SQLite takes a file of zero bytes as an empty database. It has no meta table and so no hash
    // to compare, and it must open without marks instead of being refused.
    const std::string empty = (dir.path() / "empty.sqlite").string();
    Spit(empty, "");
    {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::OpenReadOnly(empty, hash, error);
        ASSERT_NE(database, nullptr) << error.message;
        EXPECT_TRUE(PortRecordTable(*database).All().empty());
    }
    EXPECT_EQ(fs::file_size(empty), 0U);
}

// Every mark is kept: the port's state is its latest, its history every mark in the order made, and a
// record of the first schema keeps its marks when it is brought up to date.
TEST_F(RecordDbTest, EveryMarkIsKeptAsHistory) {
    auto database = OpenOk();
    ASSERT_NE(database, nullptr);
    PortRecordTable table(*database);
    // Two marks for port 1, first from the desk and then from the phone, followed by one for port
    // 0, so the order of marking differs from the order of ports.
    table.Put({0, 1, PortStatus::Ok, "desk count", 118, 10, "Li Wei", MarkSource::Desk});
    table.Put({0, 1, PortStatus::Fault, "light 7 dark", std::nullopt, 20, "phone", MarkSource::Phone});
    table.Put({0, 0, PortStatus::Ok, "", std::nullopt, 30, "Zhang", MarkSource::Desk});
    // The latest mark decides the port's state: the fault from the phone, although the desk had
    // found the port in order.
    const auto latest = table.Get(0, 1);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->status, PortStatus::Fault);
    EXPECT_EQ(latest->source, MarkSource::Phone);
    const auto history = table.History(0, 1);
    // Oldest first, with count and source as each mark was made: the 118 is still there although
    // the later mark has no count.
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0].note, "desk count");
    EXPECT_EQ(history[0].countedLights, std::optional<std::int32_t>(118));
    EXPECT_EQ(history[0].source, MarkSource::Desk);
    EXPECT_EQ(history[1].note, "light 7 dark");
    const auto all = table.All();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].physicalPort, 0);
    EXPECT_EQ(all[1].status, PortStatus::Fault);
    // Three marks on two ports: All gives one entry per port, AllMarks gives every mark.
    EXPECT_EQ(table.AllMarks().size(), 3U);
}

// A desk learns that another program marked: the data version moves for others' commits only.
TEST_F(RecordDbTest, DataVersionMovesForOtherWritersOnly) {
    // Two connections to the same record stand in for two programs.
    auto mine = OpenOk();
    auto other = OpenOk();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    const std::int64_t start = mine->DataVersion();
    PortRecordTable(*mine).Put({0, 0, PortStatus::Ok, "", std::nullopt, 1, "me"});
    // A desk's own mark must not look like news, or it would reload after each of its own changes.
    EXPECT_EQ(mine->DataVersion(), start);
    PortRecordTable(*other).Put({0, 1, PortStatus::Fault, "", std::nullopt, 2, "them"});
    // Only a difference is expected, not a certain step, so the number serves to be compared with
    // an earlier reading and not to count commits.
    EXPECT_NE(mine->DataVersion(), start);
    EXPECT_EQ(PortRecordTable(*mine).All().size(), 2U);
}

TEST_F(RecordDbTest, UnreadableWiringFileIsReported) {
    // Without the wiring file there is no content to hash, so no record can be matched to it. The
    // error has a kind of its own and names the file.
    RecordDatabase::OpenError error;
    EXPECT_EQ(RecordDatabase::Open((dir.path() / "missing.lpx").string(), error), nullptr);
    EXPECT_EQ(error.kind, Kind::WiringUnreadable);
    EXPECT_NE(error.message.find("missing.lpx"), std::string::npos);
}

} // namespace
} // namespace lumagrid::commissioning
