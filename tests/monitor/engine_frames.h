#pragma once

#include "engine/output_engine.h"
#include "monitor/frame_decoder.h"
#include "monitor/frame_mapper.h"
#include "multicast_receiver.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

namespace lumagrid::monitor::test {

using Datagram = std::vector<std::uint8_t>;

// An output engine that sends into memory: frames go the application's whole way (submit, conversion,
// packetizer, sender thread) and come back as the datagrams of one frame.
class EngineFrames {
public:
    bool Load(const testing::WiringSpec& spec) {
        std::scoped_lock guard(engine.lock);
        return engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec));
    }

    // The datagrams of the first pass after the endpoint opens.
    std::vector<Datagram> NextFrame() {
        std::vector<Datagram> frame = recorder.NextFrame(engine);
        if (frame.empty())
            ADD_FAILURE() << "the engine sent no frame within 10 s";
        return frame;
    }

    std::vector<Datagram> SendImage(std::vector<std::uint8_t>& image) {
        engine.SubmitFrame(image);
        return NextFrame();
    }

    FrameMapper Mapper() {
        std::scoped_lock guard(engine.lock);
        return FrameMapper(engine.width(), engine.height(), engine.controllers());
    }

    testing::DatagramRecorder recorder;
    engine::OutputEngine engine{recorder.Opener()};
};

inline const DecodedFrame& Decode(FrameDecoder& decoder, const std::vector<Datagram>& datagrams) {
    int frames = 0;
    for (const Datagram& d : datagrams)
        frames += decoder.Feed(d) ? 1 : 0;
    EXPECT_EQ(frames, 1);
    return decoder.frame();
}

} // namespace lumagrid::monitor::test
