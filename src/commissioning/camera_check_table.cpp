// The camera checks in the record: CameraCheckTable (declared in camera_check.h).
#include "commissioning/camera_check.h"

#include <algorithm>

namespace lumagrid::commissioning {
namespace {

// Writes SQL NULL when the finding's kind does not use the column, so a stored 0 and "does not
// apply" stay different in the record. A value set on a finding of another kind is therefore not
// kept: `by` = 4 on a "swapped" finding comes back as 0.
void BindOptional(Statement& statement, int index, std::int32_t value, bool present) {
    if (present) {
        statement.Bind(index, std::int64_t{value});
    } else {
        statement.BindNull(index);
    }
}

// The way back from BindOptional: NULL becomes 0, which is also the default of CameraFinding's
// number fields.
std::int32_t IntOr0(const Statement& statement, int column) {
    return statement.IsNull(column) ? 0 : static_cast<std::int32_t>(statement.Int(column));
}

} // namespace

CameraCheckTable::CameraCheckTable(RecordDatabase& database) : database_(database) {}

// The id in `check` is not looked at; the record gives a new one, which leaves the transaction's
// lambda through the captured `id`.
std::int64_t CameraCheckTable::Add(const CameraCheck& check) {
    std::int64_t id = 0;
    database_.Transaction([&] {
        Statement head =
            database_.Prepare("INSERT INTO camera_check (time, operator, picture) VALUES (?1, ?2, ?3)");
        head.Bind(1, check.time).Bind(2, std::string_view(check.operatorName));
        // A check without a picture gets NULL in the column, not a blob of length zero.
        if (check.picturePng.empty()) {
            head.BindNull(3);
        } else {
            head.BindBlob(3, check.picturePng);
        }
        head.Run();
        // Has to be asked before AddPort runs: SQLite reports the latest insert on the connection,
        // and the inserts for ports, findings and lights would replace the number of the
        // camera_check row.
        Statement last = database_.Prepare("SELECT last_insert_rowid()");
        if (!last.Step()) {
            throw DatabaseError("camera check: no id given");
        }
        id = last.Int(0);
        for (const CameraPort& port : check.ports) {
            AddPort(id, port);
        }
    });
    return id;
}

// Runs inside Add's transaction. The rows of the port, its findings and its lights all carry the
// check's id, the controller and the physical port, and ReadPorts selects by these three.
void CameraCheckTable::AddPort(std::int64_t id, const CameraPort& port) {
    Statement head = database_.Prepare("INSERT INTO camera_port (check_id, controller, physical_port, lights,"
                                       " seen) VALUES (?1, ?2, ?3, ?4, ?5)");
    head.Bind(1, id)
        .Bind(2, std::int64_t{port.controller})
        .Bind(3, std::int64_t{port.physicalPort})
        .Bind(4, std::int64_t{port.lights})
        .Bind(5, std::int64_t{port.seen});
    head.Run();
    Statement finding = database_.Prepare(
        "INSERT INTO camera_finding (check_id, controller, physical_port, position, kind, light,"
        " with_controller, with_port, offset_by, colour_order, lights)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    for (std::size_t i = 0; i < port.findings.size(); ++i) {
        const CameraFinding& f = port.findings[i];
        // The index in `findings` is stored as the position, since ReadPorts sorts by it to give
        // the findings back in their order. The statement is reused for each finding, so all
        // eleven parameters are bound on each turn, NULLs included; SQLite keeps a binding until
        // it is replaced.
        finding.Bind(1, id)
            .Bind(2, std::int64_t{port.controller})
            .Bind(3, std::int64_t{port.physicalPort})
            .Bind(4, static_cast<std::int64_t>(i))
            .Bind(5, std::string_view(f.kind));
        BindOptional(finding, 6, f.light, f.kind == "dead-from");
        BindOptional(finding, 7, f.withController, f.kind == "swapped");
        BindOptional(finding, 8, f.withPort, f.kind == "swapped");
        BindOptional(finding, 9, f.by, f.kind == "offset");
        if (f.kind == "colour-order") {
            finding.Bind(10, std::string_view(f.order));
        } else {
            finding.BindNull(10);
        }
        finding.Bind(11, std::string_view(LightsColumn(f)));
        finding.Run();
    }
    Statement light =
        database_.Prepare("INSERT INTO camera_light (check_id, controller, physical_port, light,"
                          " verdict) VALUES (?1, ?2, ?3, ?4, ?5)");
    // One row per verdict, with lights counted from 1: verdicts[0] becomes light 1. The verdict is
    // stored as its enum number, so renumbering LightVerdict would change the meaning of checks
    // already in the record.
    for (std::size_t i = 0; i < port.verdicts.size(); ++i) {
        light.Bind(1, id)
            .Bind(2, std::int64_t{port.controller})
            .Bind(3, std::int64_t{port.physicalPort})
            .Bind(4, static_cast<std::int64_t>(i + 1))
            .Bind(5, static_cast<std::int64_t>(port.verdicts[i]));
        light.Run();
    }
}

// Reads all the heads before any ports, so `checks` has stopped growing when ReadPorts takes
// references to its elements.
std::vector<CameraCheck> CameraCheckTable::All() {
    std::vector<CameraCheck> checks;
    Statement heads = database_.Prepare("SELECT id, time, operator, picture FROM camera_check ORDER BY id");
    while (heads.Step()) {
        CameraCheck check;
        check.id = heads.Int(0);
        check.time = heads.Int(1);
        check.operatorName = heads.Text(2);
        check.picturePng = heads.Blob(3);
        checks.push_back(std::move(check));
    }
    for (CameraCheck& check : checks) {
        ReadPorts(check);
    }
    return checks;
}

// Needs check.id to be set. Collects the port rows first, then goes over them again with two
// statements that are prepared once and bound anew for each port.
void CameraCheckTable::ReadPorts(CameraCheck& check) {
    Statement ports = database_.Prepare("SELECT controller, physical_port, lights, seen FROM camera_port"
                                        " WHERE check_id = ?1 ORDER BY controller, physical_port");
    ports.Bind(1, check.id);
    while (ports.Step()) {
        CameraPort port;
        port.controller = static_cast<std::int32_t>(ports.Int(0));
        port.physicalPort = static_cast<std::int32_t>(ports.Int(1));
        port.lights = static_cast<std::int32_t>(ports.Int(2));
        port.seen = static_cast<std::int32_t>(ports.Int(3));
        check.ports.push_back(std::move(port));
    }
    Statement findings = database_.Prepare(
        "SELECT kind, light, with_controller, with_port, offset_by, colour_order, lights FROM camera_finding"
        " WHERE check_id = ?1 AND controller = ?2 AND physical_port = ?3 ORDER BY position");
    Statement lights = database_.Prepare("SELECT light, verdict FROM camera_light WHERE check_id = ?1 AND"
                                         " controller = ?2 AND physical_port = ?3 ORDER BY light");
    for (CameraPort& port : check.ports) {
        findings.Bind(1, check.id)
            .Bind(2, std::int64_t{port.controller})
            .Bind(3, std::int64_t{port.physicalPort});
        while (findings.Step()) {
            CameraFinding f;
            f.kind = findings.Text(0);
            f.light = IntOr0(findings, 1);
            f.withController = IntOr0(findings, 2);
            f.withPort = IntOr0(findings, 3);
            f.by = IntOr0(findings, 4);
            f.order = findings.Text(5);
            // The kind and the number fields are already filled in when the lights column is read
            // into the same finding.
            ReadLightsColumn(findings.Text(6), f);
            port.findings.push_back(std::move(f));
        }
        // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
        // port's Bind calls depend on this; the same holds for `lights` below.
        findings.Reset();
        lights.Bind(1, check.id)
            .Bind(2, std::int64_t{port.controller})
            .Bind(3, std::int64_t{port.physicalPort});
        // The port's light count sets the size, and a light without a row stays NotSeen. With 5
        // lights and rows for 1, 2 and 4, lights 3 and 5 read as NotSeen. A negative count gives
        // an empty list.
        port.verdicts.assign(static_cast<std::size_t>(std::max(port.lights, 0)), LightVerdict::NotSeen);
        while (lights.Step()) {
            const auto n = lights.Int(0);
            // A row outside 1 to the port's light count is skipped, as it has no place in the
            // vector: for 5 lights, rows 0 and 6 are both passed over.
            if (n >= 1 && static_cast<std::size_t>(n) <= port.verdicts.size()) {
                port.verdicts[static_cast<std::size_t>(n - 1)] = static_cast<LightVerdict>(lights.Int(1));
            }
        }
        lights.Reset();
    }
}

} // namespace lumagrid::commissioning
