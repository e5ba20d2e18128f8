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
    "  --fill RRGGBB[WW]         the frame the current estimate is made for (default FFFFFF, all on)\n"
    "  --ma-per-channel MA       current of one channel at full level (default 20)\n"
    "  --port-limit MA           fuse of one port in mA (default 4000)\n"
    "  --controller-limit MA     fuse of one controller in mA (default 30000)\n";

double ParseMilliamps(std::string_view text, std::string_view what) {
    return static_cast<double>(ParseNumber<int>(text, what, 1, 10000000));
}

} // namespace
} // namespace lumagrid::cli

int RunReport(int argc, char** argv) {
    using namespace lumagrid::cli;
    try {
        Args args(argc, argv);
        std::string file, dbPath, htmlPath, csvPath;
        std::string fillText = "FFFFFF";
        cm::CurrentSettings settings;
        while (!args.Done()) {
            std::string_view a = args.Take();
            if (IsHelp(a))
                return ShowHelp(kHelp);
            if (a == "--db")
                dbPath = args.Value(a);
            else if (a == "--html")
                htmlPath = args.Value(a);
            else if (a == "--csv")
                csvPath = args.Value(a);
            else if (a == "--fill")
                fillText = args.Value(a);
            else if (a == "--ma-per-channel")
                settings.milliampsPerChannel = ParseMilliamps(args.Value(a), a);
            else if (a == "--port-limit")
                settings.portLimitMilliamps = ParseMilliamps(args.Value(a), a);
            else if (a == "--controller-limit")
                settings.controllerLimitMilliamps = ParseMilliamps(args.Value(a), a);
            else
                TakeWiringFile(a, file);
        }
        RequireWiringFile(file);
        if (htmlPath.empty() && csvPath.empty())
            throw UsageError{"nothing to write: give --html OUT and/or --csv OUT"};
        std::uint32_t fill = 0;
        {
            std::string_view t = fillText;
            if (t.size() != 6 && t.size() != 8)
                throw UsageError{"--fill takes RRGGBB or RRGGBBWW, not \"" + fillText + "\""};
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), fill, 16);
            if (ec != std::errc{} || end != t.data() + t.size())
                throw UsageError{"--fill takes hex digits, not \"" + fillText + "\""};
            if (t.size() == 6)
                fill <<= 8;
        }

        // The engine never sends here: no endpoint is opened.
        lumagrid::engine::OutputEngine engine;
        {
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayout(file))
                return Refuse("report", file + ": " + engine.LastLoadError());
        }
        const std::optional<std::string> hash = cm::RecordDatabase::HashFile(file);
        if (!hash)
            return Refuse("report", file + ": cannot be read");

        // The record: the one named, else the wiring file's own where it exists. A report never creates one.
        if (dbPath.empty()) {
            for (const std::string& candidate :
                 {cm::RecordDatabase::BesidePath(file), cm::RecordDatabase::DataFolderPath(file)}) {
                if (std::filesystem::exists(candidate)) {
                    dbPath = candidate;
                    break;
                }
            }
        } else if (!std::filesystem::exists(dbPath)) {
            return Refuse("report", dbPath + ": no such record");
        }
        std::vector<cm::PortRecord> records;
        std::vector<cm::NetworkCheck> networkChecks;
        std::vector<cm::CameraCheck> cameraChecks;
        if (!dbPath.empty()) {
            cm::RecordDatabase::OpenError error;
            // Read-only: a report never changes the record, whatever its schema or folder.
            auto database = cm::RecordDatabase::OpenReadOnly(dbPath, *hash, error);
            if (!database)
                return Refuse("report", error.message);
            records = cm::PortRecordTable(*database).AllMarks();
            networkChecks = cm::NetworkCheckTable(*database).All();
            cameraChecks = cm::CameraCheckTable(*database).All();
        }

        const cm::CurrentEstimate estimate = cm::EstimateCurrentForFill(engine, fill, settings);
        cm::ReportData data = cm::CollectReport(engine, records, estimate, settings,
                                                std::filesystem::path(file).filename().string(), *hash,
                                                static_cast<std::int64_t>(std::time(nullptr)));
        data.estimateFill = fill;
        data.networkChecks = std::move(networkChecks);
        data.cameraChecks = std::move(cameraChecks);
        std::string error;
        if (!htmlPath.empty() && !cm::WriteTextFile(htmlPath, cm::HtmlReport(data), error))
            return Refuse("report", error);
        if (!csvPath.empty() && !cm::WriteTextFile(csvPath, cm::CsvReport(data), error))
            return Refuse("report", error);
        return 0;
    } catch (const UsageError& e) {
        return Refuse("report", e.message);
    } catch (const cm::DatabaseError& e) {
        return Refuse("report", e.what());
    }
}
