// The document shared between the user-interface thread, the colour worker and the engine's sender
// thread. These tests are run under ThreadSanitizer too: a race or a lock-order fault fails them there.
#include "document_fixture.h"
#include "pass_wait.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace lumagrid::testing {
namespace {

using namespace std::chrono_literals;

WiringSpec TwoByTwo() {
    WiringSpec spec;
    spec.width = 32;
    spec.height = 4;
    for (int c = 0; c < 2; ++c) {
        ControllerSpec controller;
        for (int p = 0; p < 2; ++p) {
            controller.ports.push_back(PortOf(RowOfLights(8, 16 * c + 8 * p, c, spec.width)));
        }
        spec.controllers.push_back(controller);
    }
    return spec;
}

using ThreadsTest = DocumentTest;

TEST_F(ThreadsTest, ColourWorkerAndUserInterfaceShareTheStateLock) {
    Load(TwoByTwo());
    Choose(1, 0);
    AttachAll();
    ASSERT_EQ(doc.OpenNetwork("127.0.0.1"), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> applied{0};
    // The worker's apply step: colour the current port's lights, then PaintAll, all under stateLock.
    std::thread worker([&] {
        for (LightColor colour = 1; !stop; ++colour) {
            std::lock_guard step(doc.stateLock);
            if (LightList* lights = doc.GetCurrentLights()) {
                for (LightInfo& entry : *lights) {
                    entry.colour = colour;
                }
                doc.PaintAll();
                ++applied;
            }
        }
    });
    // The user-interface thread meanwhile assigns, removes, switches ports and reloads.
    for (int round = 0; round < 200; ++round) {
        std::lock_guard change(doc.stateLock);
        const std::int32_t lights[] = {round % 8 + 1, (round + 3) % 8 + 1};
        switch (round % 5) {
        case 0:
            doc.SelectLights(lights, false, false);
            break;
        case 1:
            doc.SelectLights(lights, true, true);
            break;
        case 2:
            doc.RemoveLights(lights, true);
            break;
        case 3:
            Choose(round % 2, round / 2 % 2);
            break;
        default:
            if (round % 50 == 4) {
                Load(TwoByTwo());
                Choose(1, 1);
            } else {
                doc.PaintCurrentController();
            }
        }
    }
    while (applied < 50) {
        std::this_thread::yield();
    }
    stop = true;
    worker.join();
    EXPECT_TRUE(WaitForPasses(doc.engine, 2)) << "the sender thread kept running";
}

TEST_F(ThreadsTest, GreyLevelsChangeWhileTheSenderStreamsThem) {
    AttachAll();
    ASSERT_EQ(doc.OpenNetwork("127.0.0.1"), 0);
    bool streamed = false;
    views.greyTestBody = [&](CLumagridDoc& shown) {
        const std::uint64_t target = shown.engine.CompletedPasses() + 3;
        for (std::uint16_t level = 0; shown.engine.CompletedPasses() < target; ++level) {
            for (int channel = 1; channel <= 256; channel += 17) {
                shown.SetGreyLevel(channel, level);
            }
            std::this_thread::sleep_for(1ms);
        }
        streamed = true;
    };
    doc.engine.greyControllers = 1;
    doc.OnGreyTest();
    EXPECT_TRUE(streamed);
    EXPECT_GT(datagrams.Count(), 0u);
}

TEST(DocumentLifetime, DestroyedWhileTheSenderStreamsGreyLevels) {
    DatagramRecorder datagrams;
    auto doc = std::make_unique<CLumagridDoc>(datagrams.Opener());
    ASSERT_EQ(doc->OpenNetwork("127.0.0.1"), 0);
    doc->OnGreyTest(); // points the engine at the document's buffer
    doc->engine.outputMode = engine::OutputMode::GreyLevels;
    ASSERT_TRUE(WaitForPasses(doc->engine, 1));
    // The engine stops its sender thread before the buffer it reads goes; the sanitizer builds check that
    // the teardown neither races with the last pass nor hangs on it.
    doc.reset();
    EXPECT_GT(datagrams.Count(), 0u);
}

} // namespace
} // namespace lumagrid::testing
