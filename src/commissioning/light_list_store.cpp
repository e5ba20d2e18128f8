/*
 * Carries light lists between the document and the `light_list` table, whose rows name a port by
 * socket while the document names it by port index. Saving turns each key into a socket name
 * through NameOf and hands the lists to Put; restoring reads them with All and looks up the index
 * each socket has in the present layout. Both directions read the document's nodes, so the layout
 * has to be loaded first.
 */
#include "commissioning/light_list_store.h"

#include "document/lumagrid_doc.h"

namespace lumagrid::commissioning {

LightListStore::LightListStore(RecordDatabase& database)
    : database_(database),
      remove_(database.Prepare("DELETE FROM light_list WHERE controller = ?1 AND physical_port = ?2")),
      insert_(database.Prepare("INSERT INTO light_list (controller, physical_port, position, light_number,"
                               " colour, selected) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")) {}

void LightListStore::Put(const std::vector<std::pair<PortName, LightList>>& ports) {
    database_.Transaction([&]() {
        for (const auto& [name, lights] : ports) {
            // Deleting first means a shorter new list leaves no tail of the old one behind, and an
            // empty list just clears the port.
            remove_.Bind(1, name.first).Bind(2, name.second).Run();
            // Positions restart at 0 for each port; All sorts by them, which brings the lights
            // back in list order.
            std::int64_t position = 0;
            for (const LightInfo& entry : lights) {
                insert_.Bind(1, name.first)
                    .Bind(2, name.second)
                    .Bind(3, position++)
                    .Bind(4, entry.lightNumber)
                    .Bind(5, static_cast<std::int64_t>(entry.colour))
                    .Bind(6, entry.selected != 0 ? 1 : 0)
                    .Run();
            }
        }
    });
}

std::map<LightListStore::PortName, LightList> LightListStore::All() {
    std::map<PortName, LightList> lists;
    Statement all = database_.Prepare("SELECT controller, physical_port, light_number, colour, selected"
                                      " FROM light_list ORDER BY controller, physical_port, position");
    while (all.Step()) {
        const PortName name{static_cast<std::int32_t>(all.Int(0)), static_cast<std::int32_t>(all.Int(1))};
        lists[name].push_back({static_cast<std::int32_t>(all.Int(2)), static_cast<LightColor>(all.Int(3)),
                               all.Int(4) != 0 ? 1 : 0});
    }
    return lists;
}

std::optional<LightListStore::PortName> LightListStore::NameOf(const CLumagridDoc& document, PortKey key) {
    // With 16 ports to a controller, key 35 is controller 2, port index 3.
    const std::int32_t controller = key / kPortsPerController;
    const std::int32_t port = key % kPortsPerController;
    const auto& nodes = document.nodes();
    if (controller < 0 || static_cast<std::size_t>(controller) >= nodes.size()) {
        return std::nullopt;
    }
    for (const auto& record : nodes[static_cast<std::size_t>(controller)]->children) {
        if (record->portIndex == port) {
            return PortName{controller, record->physicalPort};
        }
    }
    return std::nullopt;
}

int LightListStore::RestoreInto(CLumagridDoc& document) {
    const std::map<PortName, LightList> stored = All();
    std::map<PortKey, LightList> lists;
    const auto& nodes = document.nodes();
    for (const auto& [name, lights] : stored) {
        if (name.first < 0 || static_cast<std::size_t>(name.first) >= nodes.size()) {
            continue;
        }
        for (const auto& record : nodes[static_cast<std::size_t>(name.first)]->children) {
            if (record->physicalPort == name.second) {
                // The list is filed under the index the socket has now: with sockets 0, 2 and 5 in
                // the layout as indexes 0, 1 and 2, a list stored for socket 5 goes to index 2.
                lists[MakePortKey(name.first, record->portIndex)] = lights;
            }
        }
    }
    // Counted before the move below, which gives the map's contents away.
    const int restored = static_cast<int>(lists.size());
    document.RestoreLightMap(std::move(lists));
    return restored;
}

void LightListStore::Save(const CLumagridDoc& document, const std::vector<PortKey>& keys) {
    std::vector<std::pair<PortName, LightList>> ports;
    for (const PortKey key : keys) {
        if (const auto name = NameOf(document, key)) {
            const LightList* lights = document.FindLights(key);
            // A port without a list is saved as an empty one, so that Put removes its old rows and
            // they do not return at the next restore.
            ports.emplace_back(*name, lights != nullptr ? *lights : LightList{});
        }
    }
    if (!ports.empty()) {
        Put(ports);
    }
}

} // namespace lumagrid::commissioning
