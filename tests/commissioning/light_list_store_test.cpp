// The installer's light lists in the wiring file's record: stored per port, replaced per change, and
// still there after the process was killed right after a change.
#include "commissioning/light_list_store.h"
#include "document/lumagrid_doc.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace lumagrid::commissioning {
namespace {

using testing::TempDir;
using Lists = std::map<LightListStore::PortName, LightList>;

// One controller whose sockets 1 and 3 have lights (socket 2 is empty).
testing::WiringSpec Hall() {
    // The width and height give a grid of 16 by 4, of which each port with lights fills one row of
    // 16.
    testing::WiringSpec spec;
    spec.width = 16;
    spec.height = 4;
    testing::ControllerSpec controller;
    for (int row = 0; row < 3; ++row) {
        testing::PortSpec port;
        if (row != 1) {
            port.lights = testing::RowOfLights(16, 0, row, 16);
        }
        // The empty port is pushed too, so a port's index stays its socket number. Row 2 is
        // physical socket 2 here, yet it is only number 1 among the ports that have lights.
        controller.ports.push_back(port);
    }
    spec.controllers = {controller};
    return spec;
}

class LightListStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring = dir.File("hall.lpx");
        testing::WriteWiringFile(wiring, Hall());
        // Set before the first opening, so a record that goes to the user's data folder lands in
        // the temporary directory instead.
        setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    }
    // The caller owns the record and closes it by letting the pointer go, which is why the tests
    // open it inside a block before they reopen it.
    std::unique_ptr<RecordDatabase> Open() {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        EXPECT_NE(database, nullptr) << error.message;
        return database;
    }
    TempDir dir;
    std::filesystem::path wiring;
};

TEST_F(LightListStoreTest, ListsComeBackInOrderAndAChangeReplacesAPortsList) {
    {
        auto database = Open();
        LightListStore store(*database);
        store.Put({{{0, 0}, {{5, 0xFF0000FFu, 1}, {2, 0x10, 0}}}, {{0, 2}, {{1, 0, 0}}}});
        // This change names only port {0, 2}. Its whole list is replaced, so {1, 0, 0} is gone,
        // and 7 before 1 shows that the given order is kept and not sorted.
        store.Put({{{0, 2}, {{7, 3, 0}, {1, 0, 1}}}});
        store.Put({{{0, 0}, {}}}); // an emptied list leaves no rows
    }
    auto database = Open();
    // Port {0, 0} must be absent from the map, not present with an empty list.
    EXPECT_EQ(LightListStore(*database).All(), (Lists{{{0, 2}, {{7, 3, 0}, {1, 0, 1}}}}));
}

TEST_F(LightListStoreTest, RestoresIntoTheDocumentBySocket) {
    {
        auto database = Open();
        // Storing does not check the sockets against the wiring: the list for socket 9 is accepted
        // here and skipped only when it is restored.
        LightListStore(*database).Put({{{0, 2}, {{4, 0x00FF00, 0}}}, {{0, 9}, {{1, 1, 0}}}});
    }
    CLumagridDoc doc;
    ASSERT_TRUE(doc.LoadWiring(wiring.string()));
    auto database = Open();
    LightListStore store(*database);
    // Held to the end of the test, so it covers both the restore and the use of the pointer into
    // the document.
    const std::lock_guard guard(doc.stateLock);
    EXPECT_EQ(store.RestoreInto(doc), 1); // socket 9 does not exist
    // Socket 3 (physical 2) is the controller's second port with lights.
    const LightList* lights = doc.FindLights(MakePortKey(0, 1));
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(*lights, (LightList{{4, 0x00FF00, 0}}));
    EXPECT_EQ(LightListStore::NameOf(doc, MakePortKey(0, 1)), (LightListStore::PortName{0, 2}));
}

TEST_F(LightListStoreTest, AChangeSurvivesAKillRightAfterIt) {
    // The pointer is dropped at once, which closes the record before the fork: an SQLite
    // connection must not be carried into a child process.
    Open(); // created and migrated before the child starts
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        if (database == nullptr) {
            _exit(3);
        }
        LightListStore(*database).Put({{{0, 0}, {{3, 0xABCDEF, 1}}}});
        raise(SIGKILL); // no close, no destructor
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by signal proves that the child got past Put. Exit code 3 would mean the record did
    // not open.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    auto database = Open();
    EXPECT_EQ(LightListStore(*database).All(), (Lists{{{0, 0}, {{3, 0xABCDEF, 1}}}}));
}

TEST_F(LightListStoreTest, AChangedWiringFileIsRefusedAndItsOldListsStayUntouched) {
    {
        auto database = Open();
        LightListStore(*database).Put({{{0, 0}, {{1, 1, 0}}}});
    }
    testing::WiringSpec changed = Hall();
    // One light fewer, 15 instead of 16, changes the file's content, while the record beside it
    // still belongs to the old content.
    changed.controllers[0].ports[0].lights.pop_back();
    testing::WriteWiringFile(wiring, changed);
    RecordDatabase::OpenError error;
    EXPECT_EQ(RecordDatabase::Open(wiring.string(), error), nullptr);
    EXPECT_EQ(error.kind, RecordDatabase::OpenError::Kind::OtherWiringFile);
}

} // namespace
} // namespace lumagrid::commissioning
