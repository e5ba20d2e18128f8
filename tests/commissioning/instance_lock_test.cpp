#include "commissioning/instance_lock.h"

#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace lumagrid::commissioning {
namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring = dir.File("hall.lpx").string();
        testing::WiringSpec spec;
        testing::PortSpec port;
        port.lights = testing::RowOfLights(4, 0, 0, spec.width);
        spec.controllers.push_back({{'C'}, {port}});
        testing::WriteWiringFile(wiring, spec);
    }

    testing::TempDir dir;
    std::string wiring;
};

// Two desks on one file see each other; each sees nobody once the other is gone, and the file itself
// is left as it was.
TEST_F(InstanceLockTest, DesksOnOneFileSeeEachOther) {
    InstanceLock first(wiring);
    ASSERT_TRUE(first.held());
    EXPECT_FALSE(first.OthersPresent());
    {
        InstanceLock second(wiring);
        EXPECT_TRUE(first.OthersPresent());
        EXPECT_TRUE(second.OthersPresent());
    }
    EXPECT_FALSE(first.OthersPresent());
}

// Another program's desk is seen while it runs; once it is killed it is not, with nothing to clean up.
TEST_F(InstanceLockTest, AKilledProgramIsNotSeen) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock other(wiring);
        const char byte = other.held() ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    InstanceLock mine(wiring);
    EXPECT_TRUE(mine.OthersPresent());
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(mine.OthersPresent());
    ::close(ready[0]);
    ::close(ready[1]);
}

// A file that cannot be opened: the desk works on, it cannot tell.
TEST_F(InstanceLockTest, MissingFileTellsNothing) {
    InstanceLock lock((dir.path() / "missing.lpx").string());
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.OthersPresent());
}

} // namespace
} // namespace lumagrid::commissioning
