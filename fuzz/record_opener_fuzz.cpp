// Commissioning records from anywhere: any bytes written where a record is expected must be refused with
// a reason or opened, read and reported, without reading outside SQLite's own checks or crashing. The
// bytes are opened as a report opens them (read-only copy, migrated in memory) and then as the desk opens
// them (read-write, migrated on disk): both must cope with a record of any schema or none.
#include "commissioning/network_check.h"
#include "commissioning/record_db.h"
#include "commissioning/report.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

namespace cm = lumagrid::commissioning;

// The hash a seed record carries (make_seeds writes it); other hashes are refused as another file's.
constexpr const char* kHash = "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0";

std::string RecordPath() {
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("lumagrid-fuzz-record-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return (folder / "hall.lpx.commissioning.sqlite").string();
    }();
    return path;
}

void Report(cm::RecordDatabase& database) {
    cm::ReportData data;
    data.wiringName = "hall.lpx";
    cm::PortRecordTable marks(database);
    for (const cm::PortRecord& mark : marks.AllMarks()) {
        cm::ReportPort row;
        row.port = {mark.controller, 0, mark.physicalPort, 1};
        row.status = mark.status;
        row.record = mark;
        row.history = {mark};
        data.ports.push_back(row);
    }
    (void)marks.All();
    data.networkChecks = cm::NetworkCheckTable(database).All();
    (void)cm::HtmlReport(data);
    (void)cm::CsvReport(data);
}

void Open(bool readOnly) {
    cm::RecordDatabase::OpenError error;
    auto database = readOnly ? cm::RecordDatabase::OpenReadOnly(RecordPath(), kHash, error)
                             : cm::RecordDatabase::OpenAt(RecordPath(), kHash, error);
    if (database == nullptr) {
        return;
    }
    try {
        Report(*database);
        if (!readOnly) {
            cm::PortRecordTable(*database).Put({0, 0, cm::PortStatus::Ok, "fuzz", std::nullopt, 1, "fuzz"});
        }
    } catch (const cm::DatabaseError&) {
        // A damaged record may fail a statement: said with a reason, nothing more.
    }
}

} // namespace

// SQLite's per-connection slab (lookaside) and first page-cache block are large allocations carved up
// out of the sanitizer's sight: without them every page and object SQLite hands to the record code is an
// allocation of its own, whose bounds the sanitizer checks, and the three connections an input opens no
// longer map and unmap them (about a tenth faster). Set before SQLite starts; the record code's own
// settings are untouched.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = RecordPath();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(path + suffix, ignored);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Open(true);
    Open(false);
    return 0;
}
