// The monitor's network checks in the wiring file's record: every check kept, its figures and problems
// back as written, and still there when the record is opened again.
#include "commissioning/network_check.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumagrid::commissioning {
namespace {

using testing::TempDir;

// A check with one controller that was heard throughout and one that fell silent, so that both set
// and unset figures are stored. The quotes in the operator's name and the comma in the first
// problem must come back unchanged.
NetworkCheck TwoControllers() {
    NetworkCheck check;
    check.started = 1'760'000'000;
    check.seconds = 12.5;
    check.passes = 250;
    check.kernelDrops = 3;
    check.operatorName = "Li \"night shift\" Wei";
    check.host = "van-2";
    check.problems = {"controller 2: two senders, 127.0.0.1:21570 and 127.0.0.2:21570",
                      "controller 3: silent since 5.0 s"};
    NetworkCheckController one;
    one.controllerNumber = 1;
    one.passes = 250;
    one.passesPerSecond = 24.9;
    one.intervalMedianMs = 40.1;
    one.intervalP99Ms = 100.3;
    one.intervalMaxMs = 100.6;
    one.senders = "127.0.0.1:21570";
    NetworkCheckController three;
    // Heard once and then no more: 1 pass and 249 missing make up the check's 250. With a single
    // pass there is no interval to measure, so the interval figures stay unset.
    three.controllerNumber = 3;
    three.passes = 1;
    three.missing = 249;
    three.senders = "127.0.0.1:21570 127.0.0.2:21570";
    three.silentSince = 5.0;
    check.controllers = {one, three};
    return check;
}

class NetworkCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring_ = dir_.File("hall.lpx");
        testing::WriteWiringFile(wiring_, testing::DemoLayout());
        setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    }
    // A failed opening is reported with its message but still returns null, so callers assert on
    // the pointer before they use it.
    std::unique_ptr<RecordDatabase> Open() {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring_.string(), error);
        EXPECT_NE(database, nullptr) << error.message;
        return database;
    }
    TempDir dir_;
    std::filesystem::path wiring_;
};

TEST_F(NetworkCheckTest, ChecksComeBackAsWrittenAfterReopening) {
    {
        auto database = Open();
        ASSERT_NE(database, nullptr);
        // A lower bound, so that later schema versions do not break this test.
        EXPECT_GE(database->schemaVersion(), 4);
        NetworkCheckTable table(*database);
        // Add returns the number of the stored check, counting from 1 in a fresh record.
        EXPECT_EQ(table.Add(TwoControllers()), 1);
        // A check without problems or controllers must still be stored as a check of its own and
        // come back with both lists empty.
        NetworkCheck clean;
        clean.started = 1'760'000'100;
        clean.seconds = 3.0;
        clean.passes = 75;
        EXPECT_EQ(table.Add(clean), 2);
    }
    // The first connection was closed with its block, so what is read now comes from the file and
    // not from memory.
    auto database = Open();
    ASSERT_NE(database, nullptr);
    const std::vector<NetworkCheck> checks = NetworkCheckTable(*database).All();
    ASSERT_EQ(checks.size(), 2u);
    const NetworkCheck& first = checks[0];
    const NetworkCheck written = TwoControllers();
    EXPECT_EQ(first.started, written.started);
    EXPECT_DOUBLE_EQ(first.seconds, 12.5);
    EXPECT_EQ(first.passes, 250);
    EXPECT_EQ(first.kernelDrops, 3);
    EXPECT_EQ(first.operatorName, written.operatorName);
    EXPECT_EQ(first.host, "van-2");
    EXPECT_EQ(first.problems, written.problems);
    ASSERT_EQ(first.controllers.size(), 2u);
    EXPECT_EQ(first.controllers[0].controllerNumber, 1);
    EXPECT_DOUBLE_EQ(first.controllers[0].passesPerSecond, 24.9);
    // Optionals are compared with plain equality, so the stored double must come back exactly,
    // without rounding through text.
    EXPECT_EQ(first.controllers[0].intervalP99Ms, std::optional<double>(100.3));
    EXPECT_EQ(first.controllers[0].silentSince, std::nullopt);
    EXPECT_EQ(first.controllers[1].missing, 249);
    // An unset figure must come back unset: a 0 would read as a measured interval of no length.
    EXPECT_EQ(first.controllers[1].intervalMedianMs, std::nullopt);
    EXPECT_EQ(first.controllers[1].senders, "127.0.0.1:21570 127.0.0.2:21570");
    EXPECT_EQ(first.controllers[1].silentSince, std::optional<double>(5.0));
    EXPECT_TRUE(checks[1].problems.empty());
    EXPECT_TRUE(checks[1].controllers.empty());
}

// A check lands whole or not at all: a controller row that breaks the table's key leaves no check.
TEST_F(NetworkCheckTest, ACheckThatCannotBeStoredLeavesNothing) {
    auto database = Open();
    ASSERT_NE(database, nullptr);
    NetworkCheckTable table(*database);
    NetworkCheck twice = TwoControllers();
    // Both controller rows now carry number 1 within the same check.
    twice.controllers[1].controllerNumber = 1;
    EXPECT_THROW(table.Add(twice), DatabaseError);
    // The check itself was valid and only its second controller row clashed, so an empty table
    // shows that everything belonging to the check was rolled back.
    EXPECT_TRUE(table.All().empty());
}

} // namespace
} // namespace lumagrid::commissioning
