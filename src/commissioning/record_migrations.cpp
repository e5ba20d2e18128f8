#include "commissioning/record_migrations.h"

#include <array>

namespace lumagrid::commissioning {
namespace {

// The `meta` table exists before the first migration runs (it holds the version itself).
constexpr std::array kMigrations = {
    // 1: what was verified on each port. A port is (controller, physical port) as the wiring file numbers
    // them; status 0 untested, 1 ok, 2 fault; counted_lights NULL when the installer counted what the
    // file says; time in seconds since 1970 UTC.
    Migration{1, "CREATE TABLE port_record ("
                 " controller INTEGER NOT NULL,"
                 " physical_port INTEGER NOT NULL,"
                 " status INTEGER NOT NULL CHECK (status IN (0, 1, 2)),"
                 " note TEXT NOT NULL DEFAULT '',"
                 " counted_lights INTEGER,"
                 " time INTEGER NOT NULL,"
                 " operator TEXT NOT NULL DEFAULT '',"
                 " PRIMARY KEY (controller, physical_port)"
                 ") WITHOUT ROWID;"},
    // 2: the installer's light lists, kept so that reopening the same wiring file brings the work back.
    // One row per entry of a port's list, `position` its place in the list (0-based); colour is the
    // LightColor (red in the low byte, white in the high one), selected 0 or 1.
    Migration{2, "CREATE TABLE light_list ("
                 " controller INTEGER NOT NULL,"
                 " physical_port INTEGER NOT NULL,"
                 " position INTEGER NOT NULL,"
                 " light_number INTEGER NOT NULL,"
                 " colour INTEGER NOT NULL,"
                 " selected INTEGER NOT NULL CHECK (selected IN (0, 1)),"
                 " PRIMARY KEY (controller, physical_port, position)"
                 ") WITHOUT ROWID;"},
};

} // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

} // namespace lumagrid::commissioning
