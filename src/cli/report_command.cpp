// lumagrid-cli report: the commissioning report of a wiring file and its record, as HTML and CSV.
#include "args.h"
#include "commands.h"

#include "commissioning/current.h"
#include "commissioning/record_db.h"
#include "commissioning/report.h"

#include "engine/light_colour.h"
#include "engine/output_engine.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid::cli {
namespace {

namespace cm = lumagrid::commissioning;

// The defaults named in this text are plain words, not taken from the code: FFFFFF is set again in
// ReportOptions::fillText and the three currents come from a default-constructed
// cm::CurrentSettings. Changing a default there needs the same change here.
constexpr const char* kHelp =
    "usage: lumagrid-cli report FILE.lpx [--db FILE] [--html OUT] [--csv OUT] [options]\n"
    "Writes the commissioning report of a wiring file: what was verified on each port (from its record,\n"
    "NAME.lpx.commissioning.sqlite beside it or in the data folder), the installation's picture coloured\n"
    "by status, and the estimated current of a frame.\n"
    "  --db FILE                 the record to read (default: the wiring file's own; none: all untested)\n"
    "  --html OUT                write the self-contained HTML report\n"
    "  --csv OUT                 write one CSV row per port with lights\n"
    "  --fill RRGGBB[WW]         the frame the current estimate is made for (default FFFFFF, all on)\n"
    "  --ma-per-channel MA       current of one channel at full level (default 20)\n"
    "  --port-limit MA           fuse of one port in mA (default 4000)\n"
    "  --controller-limit MA     fuse of one controller in mA (default 30000)\n";

// The number is read as a whole int with the bounds 1 and 10000000, then widened to double, which
// holds every int of that range exactly. The lower bound keeps a zero or negative current or fuse
// out of the settings.
double ParseMilliamps(std::string_view text, std::string_view what) {
    return static_cast<double>(ParseNumber<int>(text, what, 1, 10000000));
}

// An empty path means that its option was not given: an empty dbPath makes FindRecord search, an
// empty htmlPath or csvPath skips that output. fillText stays unchecked text until ParseFillWord
// reads it.
struct ReportOptions {
    std::string file, dbPath, htmlPath, csvPath;
    std::string fillText = "FFFFFF";
    cm::CurrentSettings settings;
};

// The options of the command line; nullopt when help was asked for (and shown).
std::optional<ReportOptions> ParseReportOptions(int argc, char** argv) {
    Args args(argc, argv);
    ReportOptions o;
    while (!args.Done()) {
        std::string_view a = args.Take();
        // Help ends the parsing at once, so later arguments are not looked at and the checks after
        // the loop do not apply: asking for help needs no wiring file.
        if (IsHelp(a)) {
            ShowHelp(kHelp);
            return std::nullopt;
        }
        if (a == "--db")
            o.dbPath = args.Value(a);
        else if (a == "--html")
            o.htmlPath = args.Value(a);
        else if (a == "--csv")
            o.csvPath = args.Value(a);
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
    // Checked only after the loop, so that the file and the options may come in any order.
    RequireWiringFile(o.file);
    if (o.htmlPath.empty() && o.csvPath.empty())
        throw UsageError{"nothing to write: give --html OUT and/or --csv OUT"};
    return o;
}

// --fill's RRGGBB or RRGGBBWW as an RGBW word (RRGGBB has white 0).
std::uint32_t ParseFillWord(const std::string& fillText) {
    std::uint32_t fill = 0;
    std::string_view t = fillText;
    // The length is tested first because it decides at the end whether a white byte was given. It
    // does not prove the characters: "0xFF00" has six of them, but base 16 parsing takes no
    // prefix, stops at the x and is refused by the end check below.
    if (t.size() != 6 && t.size() != 8)
        throw UsageError{"--fill takes RRGGBB or RRGGBBWW, not \"" + fillText + "\""};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), fill, 16);
    if (ec != std::errc{} || end != t.data() + t.size())
        throw UsageError{"--fill takes hex digits, not \"" + fillText + "\""};
    // "FF8000" parses to 0x00FF8000 and is shifted to 0xFF800000, which puts red in the top byte
    // and leaves white 0. Eight digits fill the word already: "FF800040" stays 0xFF800040.
    return t.size() == 6 ? fill << 8 : fill;
}

// The record: the one named, else the wiring file's own where it exists (empty: none). A report never
// creates one.
std::string FindRecord(const std::string& file, const std::string& dbPath) {
    // A record named on the command line must exist. Falling back to the search here would report
    // on another record than the one asked for.
    if (!dbPath.empty()) {
        if (!std::filesystem::exists(dbPath))
            throw UsageError{dbPath + ": no such record"};
        return dbPath;
    }
    // The order matters when both places hold a record: the one beside the wiring file wins.
    for (const std::string& candidate :
         {cm::RecordDatabase::BesidePath(file), cm::RecordDatabase::DataFolderPath(file)}) {
        if (std::filesystem::exists(candidate))
            return candidate;
    }
    return {};
}

// Fills the report's marks and network checks from the record at `dbPath`, opened read-only: a report
// never changes the record, whatever its schema or folder.
void ReadRecord(const std::string& dbPath, const std::string& hash, std::vector<cm::PortRecord>& records,
                std::vector<cm::NetworkCheck>& networkChecks) {
    // A failed open becomes a UsageError carrying the database's own message, which RunReport
    // prints. The two output vectors are assigned only after a successful open.
    cm::RecordDatabase::OpenError error;
    auto database = cm::RecordDatabase::OpenReadOnly(dbPath, hash, error);
    if (!database)
        throw UsageError{error.message};
    records = cm::PortRecordTable(*database).AllMarks();
    networkChecks = cm::NetworkCheckTable(*database).All();
}

} // namespace
} // namespace lumagrid::cli

// Runs in a fixed order: options, layout, hash, record, current estimate, report data, output
// files. Each step needs results of earlier ones, and nothing is written until the data is
// complete, so a refusal before that point leaves no output file behind.
int RunReport(int argc, char** argv) {
    using namespace lumagrid::cli;
    try {
        const std::optional<ReportOptions> o = ParseReportOptions(argc, argv);
        if (!o)
            return 0;
        // Read before the wiring file is loaded, so that a mistyped colour is refused without that
        // work.
        const std::uint32_t fill = ParseFillWord(o->fillText);
        const std::string& file = o->file;

        // The engine never sends here: no endpoint is opened.
        lumagrid::engine::OutputEngine engine;
        {
            // The lock covers the load and also the reading of its error text, and is released at
            // the end of this block.
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayout(file))
                return Refuse("report", file + ": " + engine.LastLoadError());
        }
        const std::optional<std::string> hash = cm::RecordDatabase::HashFile(file);
        if (!hash)
            return Refuse("report", file + ": cannot be read");
        const std::string dbPath = FindRecord(file, o->dbPath);
        std::vector<cm::PortRecord> records;
        std::vector<cm::NetworkCheck> networkChecks;
        // Having no record is not an error: both vectors stay empty and the report is still made.
        if (!dbPath.empty())
            ReadRecord(dbPath, *hash, records, networkChecks);

        // The same fill and settings go into the estimate and into the report data below, so the
        // limits shown belong to the currents shown. Changing only one of the two calls would
        // break that.
        const cm::CurrentEstimate estimate = cm::EstimateCurrentForFill(engine, fill, o->settings);
        // Only the file name goes into the report, without its folders.
        cm::ReportData data = cm::CollectReport(engine, records, estimate, o->settings,
                                                std::filesystem::path(file).filename().string(), *hash,
                                                static_cast<std::int64_t>(std::time(nullptr)));
        data.estimateFill = fill;
        data.networkChecks = std::move(networkChecks);
        std::string error;
        // HTML is written first. When the CSV then fails, the command is refused although the HTML
        // file is already in place.
        if (!o->htmlPath.empty() && !cm::WriteTextFile(o->htmlPath, cm::HtmlReport(data), error))
            return Refuse("report", error);
        if (!o->csvPath.empty() && !cm::WriteTextFile(o->csvPath, cm::CsvReport(data), error))
            return Refuse("report", error);
        return 0;
    } catch (const UsageError& e) {
        return Refuse("report", e.message);
    } catch (const cm::DatabaseError& e) {
        return Refuse("report", e.what());
    }
}
