// lumagrid-cli report: the commissioning report of a wiring file and its record, as HTML and CSV.
#include "args.h"
#include "commands.h"

#include "commissioning/current.h"
#include "commissioning/record_db.h"
#include "commissioning/report.h"
#include "commissioning/report_texts.h"

#include "engine/light_colour.h"
#include "engine/output_engine.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

namespace lumagrid::cli {
namespace {

namespace cm = lumagrid::commissioning;

constexpr const char* kHelp =
    "usage: lumagrid-cli report FILE.lpx [--db FILE] [--html OUT] [--csv OUT] [options]\n"
    "Writes the commissioning report of a wiring file: what was verified on each port (from its record,\n"
    "NAME.lpx.commissioning.sqlite beside it or in the data folder), the installation's picture coloured\n"
    "by status, and the estimated current of a frame.\n"
    "  --db FILE                 the record to read (default: the wiring file's own; none: all untested)\n"
    "  --html OUT                write the self-contained HTML report\n"
    "  --csv OUT                 write one CSV row per port with lights\n"
    "  --lang zh|en              the HTML report's language (default: the locale's, as the window's;\n"
    "                            the CSV's heads are the same English keys in both)\n"
    "  --fill RRGGBB[WW]         the frame the current estimate is made for (default FFFFFF: full white)\n"
    "  --ma-per-channel MA       current of one channel at full level (default 20)\n"
    "  --port-limit MA           fuse of one port in mA (default 4000)\n"
    "  --controller-limit MA     fuse of one controller in mA (default 30000)\n";

double ParseMilliamps(std::string_view text, std::string_view what) {
    return static_cast<double>(ParseNumber<int>(text, what, 1, 10000000));
}

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): read before any thread starts
    return value != nullptr ? value : "";
}

struct ReportOptions {
    std::string file, dbPath, htmlPath, csvPath;
    std::string fillText = "FFFFFF";
    std::string lang;
    cm::CurrentSettings settings;
};

// The frame of the current estimate as a LightColor word: RRGGBB (white off) or RRGGBBWW.
std::uint32_t ParseFill(const std::string& fillText) {
    std::uint32_t fill = 0;
    const std::string_view t = fillText;
    if (t.size() != 6 && t.size() != 8)
        throw UsageError{"--fill takes RRGGBB or RRGGBBWW, not \"" + fillText + "\""};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), fill, 16);
    if (ec != std::errc{} || end != t.data() + t.size())
        throw UsageError{"--fill takes hex digits, not \"" + fillText + "\""};
    return t.size() == 6 ? fill << 8 : fill;
}

// false when the arguments asked for help (shown).
bool ParseOptions(int argc, char** argv, ReportOptions& o) {
    Args args(argc, argv);
    while (!args.Done()) {
        std::string_view a = args.Take();
        if (IsHelp(a)) {
            ShowHelp(kHelp);
            return false;
        }
        if (a == "--db")
            o.dbPath = args.Value(a);
        else if (a == "--html")
            o.htmlPath = args.Value(a);
        else if (a == "--csv")
            o.csvPath = args.Value(a);
        else if (a == "--lang")
            o.lang = args.Value(a);
        else if (a == "--fill")
            o.fillText = args.Value(a);
        else if (a == "--ma-per-channel")
            o.settings.milliampsPerChannel = ParseMilliamps(args.Value(a), a);
        else if (a == "--port-limit")
            o.settings.portLimitMilliamps = ParseMilliamps(args.Value(a), a);
        else if (a == "--controller-limit")
            o.settings.controllerLimitMilliamps = ParseMilliamps(args.Value(a), a);
        else
            TakeWiringFile(a, o.file);
    }
    RequireWiringFile(o.file);
    if (o.htmlPath.empty() && o.csvPath.empty())
        throw UsageError{"nothing to write: give --html OUT and/or --csv OUT"};
    return true;
}

cm::ReportLanguage Language(const std::string& option) {
    bool known = true;
    const cm::ReportLanguage language = cm::ChooseReportLanguage(
        option, Environment("LC_ALL"), Environment("LC_MESSAGES"), Environment("LANG"), known);
    if (!known)
        throw UsageError{"--lang takes zh or en, not \"" + option + "\""};
    return language;
}

// The record: the one named, else the wiring file's own where it exists; empty when there is none. A
// report never creates one.
std::string FindRecord(const ReportOptions& o) {
    if (!o.dbPath.empty()) {
        if (!std::filesystem::exists(o.dbPath))
            throw UsageError{o.dbPath + ": no such record"};
        return o.dbPath;
    }
    for (const std::string& candidate :
         {cm::RecordDatabase::BesidePath(o.file), cm::RecordDatabase::DataFolderPath(o.file)}) {
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    return {};
}

// Every mark, network check and camera check of the record at `dbPath` (none for an empty path), read-only: a
// report never changes the record, whatever its schema or folder.
void ReadRecord(const std::string& dbPath, const std::string& hash, std::vector<cm::PortRecord>& records,
                std::vector<cm::NetworkCheck>& networkChecks, std::vector<cm::CameraCheck>& cameraChecks) {
    if (dbPath.empty())
        return;
    cm::RecordDatabase::OpenError error;
    auto database = cm::RecordDatabase::OpenReadOnly(dbPath, hash, error);
    if (!database)
        throw UsageError{error.message};
    records = cm::PortRecordTable(*database).AllMarks();
    networkChecks = cm::NetworkCheckTable(*database).All();
    cameraChecks = cm::CameraCheckTable(*database).All();
}

int WriteReport(const ReportOptions& o) {
    const std::uint32_t fill = ParseFill(o.fillText);
    const cm::ReportLanguage language = Language(o.lang);
    // The engine never sends here: no endpoint is opened.
    lumagrid::engine::OutputEngine engine;
    {
        std::scoped_lock guard(engine.lock);
        if (!engine.LoadLayout(o.file))
            return Refuse("report", o.file + ": " + engine.LastLoadError());
    }
    const std::optional<std::string> hash = cm::RecordDatabase::HashFile(o.file);
    if (!hash)
        return Refuse("report", o.file + ": cannot be read");
    std::vector<cm::PortRecord> records;
    std::vector<cm::NetworkCheck> networkChecks;
    std::vector<cm::CameraCheck> cameraChecks;
    ReadRecord(FindRecord(o), *hash, records, networkChecks, cameraChecks);

    const cm::CurrentEstimate estimate = cm::EstimateCurrentForFill(engine, fill, o.settings);
    cm::ReportData data = cm::CollectReport(engine, records, estimate, o.settings,
                                            std::filesystem::path(o.file).filename().string(), *hash,
                                            static_cast<std::int64_t>(std::time(nullptr)));
    data.estimateFill = fill;
    data.networkChecks = std::move(networkChecks);
    data.cameraChecks = std::move(cameraChecks);
    std::string error;
    if (!o.htmlPath.empty() && !cm::WriteTextFile(o.htmlPath, cm::HtmlReport(data, language), error))
        return Refuse("report", error);
    if (!o.csvPath.empty() && !cm::WriteTextFile(o.csvPath, cm::CsvReport(data), error))
        return Refuse("report", error);
    return 0;
}

} // namespace
} // namespace lumagrid::cli

int RunReport(int argc, char** argv) {
    using namespace lumagrid::cli;
    try {
        ReportOptions options;
        if (!ParseOptions(argc, argv, options))
            return 0;
        return WriteReport(options);
    } catch (const UsageError& e) {
        return Refuse("report", e.message);
    } catch (const cm::DatabaseError& e) {
        return Refuse("report", e.what());
    }
}
