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
    // 3: every mark is kept. A mark is a row of its own (id in the order they were made); a port's state is
    // its latest mark, and the rows before it are its history. `source` says where the mark was made:
    // 'desk' (the window) or 'phone'. The marks of migration 1's table come over in the order they were
    // made, as the desk's.
    Migration{
        3, "CREATE TABLE port_mark ("
           " id INTEGER PRIMARY KEY,"
           " controller INTEGER NOT NULL,"
           " physical_port INTEGER NOT NULL,"
           " status INTEGER NOT NULL CHECK (status IN (0, 1, 2)),"
           " note TEXT NOT NULL DEFAULT '',"
           " counted_lights INTEGER,"
           " time INTEGER NOT NULL,"
           " operator TEXT NOT NULL DEFAULT '',"
           " source TEXT NOT NULL DEFAULT 'desk'"
           ");"
           "CREATE INDEX port_mark_by_port ON port_mark (controller, physical_port, id);"
           "INSERT INTO port_mark (controller, physical_port, status, note, counted_lights, time, operator)"
           " SELECT controller, physical_port, status, note, counted_lights, time, operator"
           " FROM port_record ORDER BY time, controller, physical_port;"
           "DROP TABLE port_record;"},
    // 4: the monitor's network checks, kept as proof of delivery at handover. One row per check: when it
    // started (seconds since 1970 UTC), how long it listened, the passes it saw, the datagrams the
    // monitor itself dropped, who ran it on which host, and the problems found (one per line). Per check
    // and controller (its number on the wire, 1-based) the figures; interval figures NULL when the
    // controller had fewer than two passes, silent_since (seconds from the start) NULL when it was not
    // silent at the end; senders as "address:port" separated by spaces.
    Migration{4, "CREATE TABLE network_check ("
                 " id INTEGER PRIMARY KEY,"
                 " started INTEGER NOT NULL,"
                 " seconds REAL NOT NULL,"
                 " passes INTEGER NOT NULL,"
                 " kernel_drops INTEGER NOT NULL,"
                 " operator TEXT NOT NULL DEFAULT '',"
                 " host TEXT NOT NULL DEFAULT '',"
                 " problems TEXT NOT NULL DEFAULT ''"
                 ");"
                 "CREATE TABLE network_check_controller ("
                 " check_id INTEGER NOT NULL REFERENCES network_check (id),"
                 " controller_number INTEGER NOT NULL,"
                 " passes INTEGER NOT NULL,"
                 " incomplete INTEGER NOT NULL,"
                 " missing INTEGER NOT NULL,"
                 " passes_per_second REAL NOT NULL,"
                 " interval_median_ms REAL,"
                 " interval_p99_ms REAL,"
                 " interval_max_ms REAL,"
                 " senders TEXT NOT NULL DEFAULT '',"
                 " silent_since REAL,"
                 " PRIMARY KEY (check_id, controller_number)"
                 ") WITHOUT ROWID;"},
    // 5: the camera checks, kept beside the marks. One row per check: when it was made (seconds since 1970
    // UTC), who made it, and the camera's picture with the check's marks drawn over it (PNG). Per check
    // and port (controller and physical port 0-based, as the marks name them) the lights the file gives
    // it and how many the camera saw; per port its findings in the check's order, `kind` the check's word
    // (missing, dead-from, swapped, reversed, offset, colour-order, misplaced) with its figures: `light`
    // for dead-from, the other port 1-based for swapped, `offset_by` for offset, `colour_order` as "GRB",
    // `lights` for missing ("17 18") and misplaced ("5:1.2.9", light 5 shows controller 1 port 2 light 9;
    // "5:?" lit without a readable code); per light (1-based) its verdict: 0 ok, 1 fault, 2 not seen.
    Migration{5, "CREATE TABLE camera_check ("
                 " id INTEGER PRIMARY KEY,"
                 " time INTEGER NOT NULL,"
                 " operator TEXT NOT NULL DEFAULT '',"
                 " picture BLOB"
                 ");"
                 "CREATE TABLE camera_port ("
                 " check_id INTEGER NOT NULL REFERENCES camera_check (id),"
                 " controller INTEGER NOT NULL,"
                 " physical_port INTEGER NOT NULL,"
                 " lights INTEGER NOT NULL,"
                 " seen INTEGER NOT NULL,"
                 " PRIMARY KEY (check_id, controller, physical_port)"
                 ") WITHOUT ROWID;"
                 "CREATE TABLE camera_finding ("
                 " check_id INTEGER NOT NULL REFERENCES camera_check (id),"
                 " controller INTEGER NOT NULL,"
                 " physical_port INTEGER NOT NULL,"
                 " position INTEGER NOT NULL,"
                 " kind TEXT NOT NULL,"
                 " light INTEGER,"
                 " with_controller INTEGER,"
                 " with_port INTEGER,"
                 " offset_by INTEGER,"
                 " colour_order TEXT,"
                 " lights TEXT NOT NULL DEFAULT '',"
                 " PRIMARY KEY (check_id, controller, physical_port, position)"
                 ") WITHOUT ROWID;"
                 "CREATE TABLE camera_light ("
                 " check_id INTEGER NOT NULL REFERENCES camera_check (id),"
                 " controller INTEGER NOT NULL,"
                 " physical_port INTEGER NOT NULL,"
                 " light INTEGER NOT NULL,"
                 " verdict INTEGER NOT NULL CHECK (verdict IN (0, 1, 2)),"
                 " PRIMARY KEY (check_id, controller, physical_port, light)"
                 ") WITHOUT ROWID;"},
};

} // namespace

std::span<const Migration> Migrations() {
    return kMigrations;
}

} // namespace lumagrid::commissioning
