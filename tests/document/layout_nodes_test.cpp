// The port tree's records, built from the engine's loaded layout.
#include "document/layout_info.h"
#include "engine/output_engine.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

namespace lumagrid {
namespace {

using testing::ControllerSpec;
using testing::PortSpec;
using testing::WiringSpec;

PortSpec Port(std::vector<testing::LightSpec> lights) {
    PortSpec p;
    p.lights = std::move(lights);
    return p;
}

std::vector<std::unique_ptr<LayoutInfo>> NodesOf(const WiringSpec& spec) {
    engine::OutputEngine engine{nullptr};
    // The lock stays held from the load until the nodes are built, because BuildNodes reads the
    // engine's own controller data.
    std::scoped_lock guard(engine.lock);
    EXPECT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec))) << engine.LastLoadError();
    std::vector<std::unique_ptr<LayoutInfo>> nodes;
    BuildNodes(engine.controllers(), nodes);
    // The engine is destroyed on return, so callers can check only what the records hold
    // themselves.
    return nodes;
}

// The first port is empty, so the two kept ports get portIndex 0 and 1 while physicalPort still
// tells the place in the file: the last one is 1 in the tree but 2 in the file. A controller's
// count is its number of kept ports, here 2, not its 12 lights, and its own portIndex is -1.
TEST(LayoutNodes, PortsWithoutLightsGetNoRecordAndTheRestCountTheirLights) {
    WiringSpec spec;
    spec.controllers = {ControllerSpec{
        {}, {Port({}), Port(testing::RowOfLights(5, 0, 0, 64)), Port(testing::RowOfLights(7, 0, 1, 64))}}};
    const auto nodes = NodesOf(spec);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->count, 2);
    EXPECT_EQ(nodes[0]->portIndex, -1);
    ASSERT_EQ(nodes[0]->children.size(), 2u);
    EXPECT_EQ(nodes[0]->children[0]->portIndex, 0);
    EXPECT_EQ(nodes[0]->children[0]->count, 5);
    EXPECT_EQ(nodes[0]->children[1]->portIndex, 1);
    EXPECT_EQ(nodes[0]->children[1]->count, 7);
    EXPECT_EQ(nodes[0]->children[1]->kind, LayoutInfo::kPort);
    EXPECT_EQ(nodes[0]->children[1]->physicalPort, 2);
}

TEST(LayoutNodes, NoControllersLeavesNoNodes) {
    EXPECT_TRUE(NodesOf(WiringSpec{}).empty());
}

} // namespace
} // namespace lumagrid
