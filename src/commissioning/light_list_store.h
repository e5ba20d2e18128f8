#pragma once

#include "commissioning/record_db.h"
#include "document/light_info.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::commissioning {

// The installer's light lists in the wiring file's record (table `light_list`), so that the work is back
// when the same wiring file is opened again. A port is named as in the record: (controller index,
// physical port), both 0-based as the file numbers them, so a list stays with its socket.
//
// Threads: as its RecordDatabase, the thread that opened it.
class LightListStore {
public:
    using PortName = std::pair<std::int32_t, std::int32_t>; // controller, physical port

    explicit LightListStore(RecordDatabase& database);

    // Replaces the stored lists of the given ports, all in one transaction (committed on return; nothing
    // of it stays when it fails). An empty list removes the port's rows. Throws DatabaseError.
    void Put(const std::vector<std::pair<PortName, LightList>>& ports);
    // Every stored list, by port.
    std::map<PortName, LightList> All();

    // The document's side. The port of a document key, or nullopt when the layout has no such port.
    static std::optional<PortName> NameOf(const CLumagridDoc& document, PortKey key);
    // Puts the stored lists into the document's light lists (ports the layout lacks are dropped); returns
    // how many ports got a list. Call with the document's stateLock held, after a load.
    int RestoreInto(CLumagridDoc& document);
    // Stores the document's current lists of `keys` in one transaction. Call with stateLock held.
    void Save(const CLumagridDoc& document, const std::vector<PortKey>& keys);

private:
    RecordDatabase& database_;
    Statement remove_;
    Statement insert_;
};

} // namespace lumagrid::commissioning
