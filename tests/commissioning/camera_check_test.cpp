// The camera checks in the wiring file's record: every check kept whole with its picture, findings and
// verdicts; an older record gains the tables and keeps its marks; a killed process loses nothing it had
// written; and the findings in the installer's words.
#include "commissioning/camera_check.h"
#include "commissioning/record_migrations.h"

#include "case_name.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace lumagrid::commissioning {
namespace {

using testing::TempDir;
using V = LightVerdict;

CameraFinding Finding(std::string kind) {
    CameraFinding f;
    f.kind = std::move(kind);
    return f;
}

// Controller 1: port 1 clean but its last two lights out of the picture, port 2 swapped with port 3 and
// a misplaced light; controller 2's port 1 with a dead light and a GRB strip.
CameraCheck ThreePorts() {
    CameraCheck check;
    check.time = 1'760'000'000;
    check.operatorName = "Wang <night> \"crew\"";
    check.picturePng = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    CameraPort clean{0, 0, 4, 2, {}, {V::Ok, V::Ok, V::NotSeen, V::NotSeen}};
    CameraFinding swapped = Finding("swapped");
    swapped.withController = 1;
    swapped.withPort = 3;
    CameraFinding misplaced = Finding("misplaced");
    misplaced.shown = {{2, true, 2, 1, 4}, {3, false, 0, 0, 0}};
    CameraPort crossed{0, 1, 3, 3, {swapped, misplaced}, {V::Fault, V::Fault, V::Fault}};
    CameraFinding dark = Finding("missing");
    dark.lights = {2};
    CameraFinding order = Finding("colour-order");
    order.order = "GRB";
    CameraPort second{1, 0, 3, 3, {dark, order}, {V::Fault, V::Fault, V::Fault}};
    check.ports = {clean, crossed, second};
    return check;
}

class CameraCheckRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring_ = dir_.File("hall.lpx");
        testing::WriteWiringFile(wiring_, testing::DemoLayout());
        setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    }
    std::unique_ptr<RecordDatabase> Open() {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring_.string(), error);
        EXPECT_NE(database, nullptr) << error.message;
        return database;
    }
    TempDir dir_;
    std::filesystem::path wiring_;
};

TEST_F(CameraCheckRecordTest, ChecksComeBackWholeAfterReopening) {
    {
        auto database = Open();
        ASSERT_NE(database, nullptr);
        CameraCheckTable table(*database);
        EXPECT_EQ(table.Add(ThreePorts()), 1);
        CameraCheck bare;
        bare.time = 1'760'000'500;
        EXPECT_EQ(table.Add(bare), 2);
    }
    auto database = Open();
    ASSERT_NE(database, nullptr);
    const std::vector<CameraCheck> checks = CameraCheckTable(*database).All();
    ASSERT_EQ(checks.size(), 2u);
    const CameraCheck written = ThreePorts();
    EXPECT_EQ(checks[0].time, written.time);
    EXPECT_EQ(checks[0].operatorName, written.operatorName);
    EXPECT_EQ(checks[0].picturePng, written.picturePng);
    ASSERT_EQ(checks[0].ports.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(checks[0].ports[i], written.ports[i]) << "port " << i;
    }
    EXPECT_TRUE(checks[1].picturePng.empty());
    EXPECT_TRUE(checks[1].ports.empty());
}

// A check lands whole or not at all: a port given twice breaks the table's key and leaves no check.
TEST_F(CameraCheckRecordTest, ACheckThatCannotBeStoredLeavesNothing) {
    auto database = Open();
    ASSERT_NE(database, nullptr);
    CameraCheckTable table(*database);
    CameraCheck twice = ThreePorts();
    twice.ports.push_back(twice.ports.front());
    EXPECT_THROW(table.Add(twice), DatabaseError);
    EXPECT_TRUE(table.All().empty());
    EXPECT_EQ(table.Add(ThreePorts()), 1) << "the record still takes checks";
}

// A record written before camera checks existed (schema 4, with a mark) opens, gains the tables and keeps
// its mark.
TEST_F(CameraCheckRecordTest, AnOlderRecordGainsTheTablesAndKeepsItsMarks) {
    const std::string path = RecordDatabase::BesidePath(wiring_.string());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    std::string sql = "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                      "INSERT INTO meta VALUES ('schema_version', '4'), ('wiring_hash', '" +
                      *RecordDatabase::HashFile(wiring_.string()) + "');";
    for (const Migration& m : Migrations()) {
        if (m.version <= 4) {
            sql += m.sql;
        }
    }
    sql += "INSERT INTO port_mark (controller, physical_port, status, note, time, operator)"
           " VALUES (0, 1, 2, 'loose plug', 1700000000, 'Li');";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    auto database = Open();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->schemaVersion(), RecordDatabase::LatestSchemaVersion());
    EXPECT_GE(database->schemaVersion(), 5);
    const auto mark = PortRecordTable(*database).Get(0, 1);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->note, "loose plug");
    CameraCheckTable table(*database);
    EXPECT_TRUE(table.All().empty());
    table.Add(ThreePorts());
    EXPECT_EQ(table.All().size(), 1u);
}

// A killed process loses nothing it had written: the first check is committed, the second is being
// written (its head and a port in an open transaction) when the process is killed; the record opens with
// the first check whole and nothing of the second.
TEST_F(CameraCheckRecordTest, AKillDuringAWriteLosesNothingWritten) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring_.string(), error);
        if (!database) {
            _exit(3);
        }
        CameraCheckTable(*database).Add(ThreePorts());
        database->Exec("BEGIN IMMEDIATE");
        database->Exec("INSERT INTO camera_check (time, operator) VALUES (5, 'half');"
                       "INSERT INTO camera_port (check_id, controller, physical_port, lights, seen)"
                       " VALUES (last_insert_rowid(), 0, 0, 4, 4);");
        std::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    auto database = Open();
    ASSERT_NE(database, nullptr);
    const std::vector<CameraCheck> checks = CameraCheckTable(*database).All();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].operatorName, ThreePorts().operatorName);
    ASSERT_EQ(checks[0].ports.size(), 3u);
    EXPECT_EQ(checks[0].ports[1], ThreePorts().ports[1]);
}

struct WordsCase {
    const char* name;
    CameraPort port; // its first finding is said
    std::vector<std::string> words;
};

CameraPort PortWith(std::int32_t controller, std::int32_t physicalPort, CameraFinding f) {
    CameraPort port;
    port.controller = controller;
    port.physicalPort = physicalPort;
    port.findings = {std::move(f)};
    return port;
}

std::vector<WordsCase> WordsCases() {
    CameraFinding missing = Finding("missing");
    missing.lights = {17};
    CameraFinding deadFrom = Finding("dead-from");
    deadFrom.light = 31;
    CameraFinding swapped = Finding("swapped");
    swapped.withController = 1;
    swapped.withPort = 3;
    CameraFinding across = swapped;
    across.withController = 2;
    CameraFinding offset = Finding("offset");
    offset.by = 1;
    CameraFinding order = Finding("colour-order");
    order.order = "GRB";
    CameraFinding misplaced = Finding("misplaced");
    misplaced.shown = {{5, true, 1, 2, 9}, {6, false, 0, 0, 0}};
    return {
        {"Missing", PortWith(0, 0, missing), {"第 17 灯不亮"}},
        {"DeadFrom", PortWith(0, 0, deadFrom), {"从第 31 灯起不亮"}},
        {"SwappedOnOneController", PortWith(0, 1, swapped), {"端口 2 与端口 3 数据线对调"}},
        {"SwappedAcrossControllers", PortWith(0, 1, across), {"端口 2 与控制器 2 端口 3 数据线对调"}},
        {"Reversed", PortWith(0, 0, Finding("reversed")), {"灯序反向"}},
        {"Offset", PortWith(0, 0, offset), {"起始偏移 1 灯"}},
        {"ColourOrder", PortWith(0, 0, order), {"色序为 GRB"}},
        {"Misplaced",
         PortWith(0, 0, misplaced),
         {"第 5 灯显示控制器 1 端口 2 第 9 灯", "第 6 灯亮, 但编码读不出"}},
    };
}

LUMAGRID_PRINT_BY_NAME(WordsCase)

class FindingWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(FindingWordsTest, FindingIsSaidInTheInstallersWords) {
    const WordsCase& c = GetParam();
    std::vector<std::string> said;
    for (const CameraText& text : FindingTexts(c.port, c.port.findings.front())) {
        said.push_back(SourceText(text));
    }
    EXPECT_EQ(said, c.words);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FindingWordsTest, ::testing::ValuesIn(WordsCases()), testing::CaseName{});

// The canvas's tooltip: a misplaced light its own words, a dark light "不亮", a light under a port's
// rule that rule, a light out of the picture "未看到", a right light nothing.
TEST(CameraLightText, EachLightSaysWhatConcernsIt) {
    CameraPort port = ThreePorts().ports[1];
    EXPECT_EQ(SourceText(LightText(port, 1)), "端口 2 与端口 3 数据线对调");
    port.findings.erase(port.findings.begin());
    EXPECT_EQ(SourceText(LightText(port, 2)), "第 2 灯显示控制器 2 端口 1 第 4 灯");
    const CameraPort second = ThreePorts().ports[2];
    EXPECT_EQ(SourceText(LightText(second, 2)), "不亮");
    const CameraPort clean = ThreePorts().ports[0];
    EXPECT_TRUE(LightText(clean, 1).text.empty());
    EXPECT_EQ(SourceText(LightText(clean, 4)), "未看到");
    EXPECT_TRUE(LightText(clean, 9).text.empty()) << "a light the port does not have";
    EXPECT_EQ(clean.NotSeen(), (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(clean.FirstFault(), 0);
    EXPECT_EQ(second.FirstFault(), 1);
}

struct ColumnCase {
    const char* name;
    std::string column;
    std::vector<std::int32_t> lights;
    std::vector<CameraFinding::Shown> shown;
};

LUMAGRID_PRINT_BY_NAME(ColumnCase)

class LightsColumnTest : public ::testing::TestWithParam<ColumnCase> {};

// The record's lights column read back: what it cannot read is skipped, never guessed.
TEST_P(LightsColumnTest, ReadsWhatItCanAndSkipsTheRest) {
    const ColumnCase& c = GetParam();
    CameraFinding f;
    ReadLightsColumn(c.column, f);
    EXPECT_EQ(f.lights, c.lights);
    EXPECT_EQ(f.shown, c.shown);
    if (!c.lights.empty() || !c.shown.empty()) {
        CameraFinding back;
        ReadLightsColumn(LightsColumn(f), back);
        EXPECT_EQ(back, f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, LightsColumnTest,
    ::testing::Values(ColumnCase{"Empty", "", {}, {}}, ColumnCase{"Numbers", "17 18 40", {17, 18, 40}, {}},
                      ColumnCase{"Shown", "5:1.2.9 6:?", {}, {{5, true, 1, 2, 9}, {6, false, 0, 0, 0}}},
                      ColumnCase{"GarbageSkipped", "x 7 8:1.2 9:a.b.c 10:1.1.1z 11", {7, 11}, {}},
                      ColumnCase{"DoubleSpaces", "3  4", {3, 4}, {}}),
    testing::CaseName{});

TEST(CameraFillIn, ReplacesOnlyTheArgumentsGiven) {
    EXPECT_EQ(FillIn("%1 and %2, 100%", {"a", "b"}), "a and b, 100%");
    EXPECT_EQ(FillIn("%3 stays", {"a"}), "%3 stays");
    EXPECT_EQ(FillIn("%1%1", {"x"}), "xx");
}

} // namespace
} // namespace lumagrid::commissioning
