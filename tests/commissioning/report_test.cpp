// The reports: the HTML read back with an XML parser, its figures compared with the record and the
// estimate; the CSV; and lumagrid-cli report on real files.
#include "commissioning/report.h"

#include "run_process.h"
#include "session_fixture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace lumagrid::commissioning::test {
namespace {

namespace lt = lumagrid::testing;

// One port row of the HTML table as Parse found it: the attributes of the tr element by name, and
// the text of its td cells in document order. The tests address cells by index, so a column added
// or moved in the report shifts what cells[4] to cells[6] mean here.
struct ParsedRow {
    std::map<std::string, std::string> attributes;
    std::vector<std::string> cells;
};

// What the tests compare of a report. Parse fills it in document order, so ports and overLimit
// keep the order in which the report lists them; picture stays a null image when no img element
// could be decoded.
struct ParsedReport {
    std::vector<ParsedRow> ports;
    std::map<std::string, std::string> totals;
    std::vector<std::string> overLimit; // "port C P" / "controller C"
    QImage picture;
};

// Reads the report as XML: any markup fault fails the test.
ParsedReport Parse(const std::string& html) {
    // The reader walks the document once. The row pointer is the only state kept between tokens:
    // it is set while a port row is open and decides whether a td belongs to that row or is looked
    // at as a total.
    ParsedReport report;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    ParsedRow* row = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attrs = xml.attributes();
            const QString cls = attrs.value("class").toString();
            if (xml.name() == u"tr" && cls.startsWith("port")) {
                report.ports.emplace_back();
                // The pointer is taken again after each emplace_back, since growing the vector may
                // move the earlier rows. It is set back to null at the closing tr, so it is not
                // used across a later growth.
                row = &report.ports.back();
                for (const auto& a : attrs) {
                    row->attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
                }
            } else if (xml.name() == u"td" && row != nullptr) {
                // Text of nested elements is included, so a cell may hold inline markup. The call
                // also consumes the closing td, which leaves the reader ready for the next cell of
                // the same row.
                row->cells.push_back(
                    xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString());
            } else if (xml.name() == u"td" && attrs.hasAttribute("data-total")) {
                const std::string key = attrs.value("data-total").toString().toStdString();
                // Here readElementText runs with its default behaviour, which raises a reader
                // error on a child element. A total must therefore be plain text, or the error
                // check at the end fails.
                report.totals[key] = xml.readElementText().toStdString();
            } else if (xml.name() == u"li" && cls == "over-port") {
                report.overLimit.push_back("port " + attrs.value("data-controller").toString().toStdString() +
                                           " " + attrs.value("data-port").toString().toStdString());
            } else if (xml.name() == u"li" && cls == "over-controller") {
                report.overLimit.push_back("controller " +
                                           attrs.value("data-controller").toString().toStdString());
            } else if (xml.name() == u"img") {
                const QString src = attrs.value("src").toString();
                const QString prefix = "data:image/png;base64,";
                EXPECT_TRUE(src.startsWith(prefix));
                // The image is embedded in the page, so no other file is needed to test it. A
                // picture that does not decode leaves the QImage null rather than failing here;
                // the test that reads pixels asserts on that first.
                report.picture.loadFromData(QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()), "PNG");
            }
        } else if (xml.isEndElement() && xml.name() == u"tr") {
            row = nullptr;
        }
    }
    // atEnd() is also true after an error, so malformed markup ends the loop early and looks like
    // a short document. This check turns that into a failure. It does not stop the test, so the
    // caller still receives what was read up to the fault.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return report;
}

// Gives each test a fresh directory with the three-schema wiring file written to it and an engine
// that has loaded it. Tests that run the command pass the path in wiring, while the others work on
// the engine directly, so both see the same installation.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        spec = ThreeSchemaSpec();
        wiring = dir.File("hall.lpx");
        lt::WriteWiringFile(wiring, spec);
        // LoadLayout is called with the engine's lock held, here and for the second engine of the
        // huge grid test. The guard ends with SetUp, so the test bodies start with the lock free.
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayout(wiring.string()));
    }

    // Controller and port are counted from zero and the port is the physical socket: port 2 is
    // socket 3. The last record names a socket the wiring file lacks and must neither add a row
    // nor change a total. The first note holds a comma, quotes, an ampersand and tags, so it
    // exercises both HTML escaping and CSV quoting.
    std::vector<PortRecord> Records() const {
        return {
            {0, 0, PortStatus::Ok, "loose <b>plug</b> & \"fixed\", ok", 11, 1765800000, "Li Wei"},
            {0, 2, PortStatus::Fault, "light 7 dark", std::nullopt, 1765800600, "Li Wei"},
            {0, 9, PortStatus::Ok, "a socket the file does not have", std::nullopt, 1765800900, "x"},
        };
    }

    // Every cell red, green and blue at full level, white off (the report command's default frame).
    std::vector<std::uint8_t> WhiteFrame() {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(engine.frameSize()), 255);
        // A cell takes four bytes with white last, so the white bytes are at 3, 7, 11 and so on.
        for (std::size_t i = 3; i < frame.size(); i += 4) {
            frame[i] = 0;
        }
        return frame;
    }

    // Members are destroyed in reverse order, so the directory, declared first, goes last, after
    // the engine that loaded a file from it.
    lt::TempDir dir;
    lt::WiringSpec spec;
    std::filesystem::path wiring;
    engine::OutputEngine engine;
};

TEST_F(ReportTest, HtmlFiguresEqualTheRecordAndTheEstimate) {
    CurrentSettings settings;
    // Both limits are set low enough to be crossed by one port and one controller, so the
    // over-limit list has one entry of each kind to compare.
    settings.portLimitMilliamps = 1000.0;       // the 25-light port draws 1500 mA
    settings.controllerLimitMilliamps = 2000.0; // controller 1 draws 720 + 720 + 960 = 2400 mA
    const CurrentEstimate estimate = EstimateCurrent(engine, WhiteFrame(), settings);
    const ReportData data =
        CollectReport(engine, Records(), estimate, settings, "hall.lpx", "abc", 1765801000);
    const ParsedReport parsed = Parse(HtmlReport(data));

    // Four rows come from five sockets in the wiring and three records: the empty socket 2 gets no
    // row, and neither does the record for the socket that does not exist.
    ASSERT_EQ(parsed.ports.size(), 4u);
    const auto& ok = parsed.ports[0];
    EXPECT_EQ(ok.attributes.at("data-controller"), "1");
    EXPECT_EQ(ok.attributes.at("data-port"), "1");
    EXPECT_EQ(ok.attributes.at("data-status"), "ok");
    EXPECT_EQ(ok.attributes.at("data-lights"), "12");
    EXPECT_EQ(ok.attributes.at("data-counted"), "11");
    // Twelve lights with three channels at full level give 720 mA, which is 60 mA a light or 20 mA
    // a channel. The 25-light port follows the same rate: 25 times 60 is 1500.
    EXPECT_EQ(ok.attributes.at("data-milliamps"), "720");
    ASSERT_EQ(ok.cells.size(), 8u);
    // Parse returns the text of child elements without their tags, so a note written as markup
    // would come back without its b tags, or fail on the bare ampersand. Equality with the raw
    // note shows that it was escaped exactly once.
    EXPECT_EQ(ok.cells[4], "loose <b>plug</b> & \"fixed\", ok") << "the note is text, not markup";
    EXPECT_EQ(ok.cells[5], FormatTime(1765800000));
    EXPECT_EQ(ok.cells[6], "Li Wei");
    // The GRB port sits at socket 3 (socket 2 is empty): the report names the socket.
    const auto& fault = parsed.ports[1];
    EXPECT_EQ(fault.attributes.at("data-port"), "3");
    EXPECT_EQ(fault.attributes.at("data-status"), "fault");
    EXPECT_EQ(fault.cells[4], "light 7 dark");
    EXPECT_EQ(parsed.ports[2].attributes.at("data-port"), "4");
    EXPECT_EQ(parsed.ports[2].attributes.at("data-status"), "untested");
    EXPECT_EQ(parsed.ports[2].attributes.at("data-milliamps"), "720"); // RGBW with white off: 3 channels
    EXPECT_EQ(parsed.ports[3].attributes.at("data-controller"), "2");
    EXPECT_EQ(parsed.ports[3].attributes.at("data-milliamps"), "1500");

    EXPECT_EQ(parsed.totals.at("ports"), "4");
    // Verified counts ports that have a mark, whatever its result: one ok and one fault make 2,
    // and the remaining two of the four are untested.
    EXPECT_EQ(parsed.totals.at("verified"), "2");
    EXPECT_EQ(parsed.totals.at("ok"), "1");
    EXPECT_EQ(parsed.totals.at("fault"), "1");
    EXPECT_EQ(parsed.totals.at("untested"), "2");
    // Three ports of 12 lights and one of 25: 36 + 25 = 61.
    EXPECT_EQ(parsed.totals.at("lights"), "61");
    // Port 1 of controller 2 draws 1500 mA against the limit of 1000. The three ports of
    // controller 1 stay below that at 720 each but add up to 2160, above the controller limit of
    // 2000. Controller 2 with 1500 stays under it. Ports are listed before controllers.
    EXPECT_EQ(parsed.overLimit, (std::vector<std::string>{"port 2 1", "controller 1"}));

    // The picture: one pixel per cell, each light in its port's status colour.
    ASSERT_FALSE(parsed.picture.isNull());
    EXPECT_EQ(parsed.picture.width(), spec.width);
    EXPECT_EQ(parsed.picture.height(), spec.height);
    const auto colourAt = [&](const lt::LightSpec& light) {
        // Cell coordinates serve directly as pixel coordinates only because this grid is small
        // enough to be drawn at one cell per pixel, which the two size checks above establish.
        return parsed.picture.pixelColor(light.x, light.y);
    };
    const StatusColour okColour = ColourOf(PortStatus::Ok);
    const StatusColour faultColour = ColourOf(PortStatus::Fault);
    EXPECT_EQ(colourAt(spec.controllers[0].ports[0].lights[5]),
              QColor(okColour.red, okColour.green, okColour.blue));
    EXPECT_EQ(colourAt(spec.controllers[0].ports[2].lights[0]),
              QColor(faultColour.red, faultColour.green, faultColour.blue));
}

// Compares the whole file byte for byte, so the byte order mark, the CRLF line ends and the column
// order are all part of what is tested. A field is quoted when it needs to be: the first note has
// a comma and quotes and gets its inner quotes doubled, while "light 7 dark" stays bare. An
// untested port keeps its lights and current but has empty mark columns and a mark count of 0.
TEST_F(ReportTest, CsvHasOneQuotedRowPerPort) {
    const CurrentEstimate estimate = EstimateCurrent(engine, WhiteFrame(), CurrentSettings{});
    const std::string csv =
        CsvReport(CollectReport(engine, Records(), estimate, CurrentSettings{}, "hall.lpx", "", 0));
    const std::string expected =
        "\xEF\xBB\xBF"
        "controller,port,lights,status,counted,note,time,current_estimate_mA,operator,source,marks\r\n"
        "1,1,12,ok,11,\"loose <b>plug</b> & \"\"fixed\"\", ok\"," +
        FormatTime(1765800000) +
        ",720,Li Wei,desk,1\r\n"
        "1,3,12,fault,,light 7 dark," +
        FormatTime(1765800600) +
        ",720,Li Wei,desk,1\r\n"
        "1,4,12,untested,,,,720,,,0\r\n"
        "2,1,25,untested,,,,1500,,,0\r\n";
    EXPECT_EQ(csv, expected);
}

// A note or an operator name a spreadsheet would run as a formula is written as text.
TEST_F(ReportTest, CsvCellsASpreadsheetWouldRunAreText) {
    // note is the raw input and cell the exact text expected between two separators, including any
    // quoting.
    struct Case {
        const char* note;
        const char* cell;
    };
    // The apostrophe goes in before the CSV quoting, so "=A1,B1" has it inside the quotes. Only
    // the leading character counts: an equals sign further in, as in "fine = ok", leaves the note
    // unchanged, and so does text that is not ASCII.
    const Case cases[] = {
        {"=1+2", "'=1+2"}, {"+31 dark", "'+31 dark"}, {"-2 lights", "'-2 lights"}, {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},   {"=A1,B1", "\"'=A1,B1\""}, {"fine = ok", "fine = ok"},  {"灯 7 不亮", "灯 7 不亮"},
    };
    for (const Case& c : cases) {
        const std::vector<PortRecord> marks = {{0, 0, PortStatus::Fault, c.note, std::nullopt, 0, "=cmd"}};
        const std::string csv = CsvReport(CollectReport(engine, marks, {}, CurrentSettings{}, "", "", 0));
        const std::string row = csv.substr(csv.find("\r\n") + 2, csv.find("\r\n", csv.find("\r\n") + 2));
        // The separators on both sides make the match cover a whole cell, so a cell that lacks the
        // apostrophe, or has one too many, is not found.
        EXPECT_NE(row.find(std::string(",") + c.cell + ","), std::string::npos) << c.note << ": " << row;
        EXPECT_NE(row.find(",'=cmd,"), std::string::npos) << row;
    }
}

// Every mark of a port is in the report, oldest first, with who made it and where; the port's state is
// its latest mark.
TEST_F(ReportTest, HistoryOfEveryPortIsListed) {
    // The first two marks are for the same port with different results, ten minutes apart, so the
    // port's state shows which mark wins. The third is for another socket and also comes from the
    // desk.
    const std::vector<PortRecord> marks = {
        {0, 0, PortStatus::Ok, "desk count", 11, 1765800000, "Li Wei", MarkSource::Desk},
        {0, 0, PortStatus::Fault, "light 7 dark", std::nullopt, 1765800600, "Zhang", MarkSource::Phone},
        {0, 2, PortStatus::Ok, "", std::nullopt, 1765800700, "Zhang", MarkSource::Desk},
    };
    const ReportData data = CollectReport(engine, marks, {}, CurrentSettings{}, "hall.lpx", "", 0);
    const std::string html = HtmlReport(data);
    const ParsedReport parsed = Parse(html);
    ASSERT_GE(parsed.ports.size(), 1U);
    EXPECT_EQ(parsed.ports[0].attributes.at("data-status"), "fault");
    // Parse does not keep the history rows, so they are looked up in the raw text. The two number
    // cells are controller 1 and port 1; they keep the desk mark of socket 3 from matching the
    // first search.
    const auto first = html.find("data-source=\"desk\"><td class=\"num\">1</td><td class=\"num\">1</td>");
    const auto second = html.find("data-source=\"phone\"><td class=\"num\">1</td><td class=\"num\">1</td>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(html.find("desk count"), std::string::npos);
    EXPECT_NE(html.find("标记历史"), std::string::npos);
    const std::string csv = CsvReport(data);
    // The current is 0 because the report was collected with an empty estimate. The last column is
    // the number of marks, 2, although the port still has a single row that carries the latest
    // one.
    EXPECT_NE(csv.find("light 7 dark," + FormatTime(1765800600) + ",0,Zhang,phone,2\r\n"), std::string::npos)
        << csv;
}

// A small file may declare a huge grid: the report's picture stays within kMaxPictureSide, compressed,
// and a light still shows in its port's colour.
TEST_F(ReportTest, HugeGridGivesABoundedPicture) {
    lt::WiringSpec huge;
    huge.width = 4096;
    huge.height = 4000;
    lt::PortSpec port;
    // The three lights lie at x 4000 to 4002 on row 3999. At four cells per pixel they fall
    // together on pixel (1000, 999), since 4000 / 4 and 4002 / 4 both give 1000 and 3999 / 4 gives
    // 999 in whole numbers.
    port.lights = lt::RowOfLights(3, 4000, 3999, huge.width);
    huge.controllers.push_back({{'C'}, {port}});
    const auto path = dir.File("huge.lpx");
    lt::WriteWiringFile(path, huge);
    engine::OutputEngine big;
    {
        std::scoped_lock guard(big.lock);
        ASSERT_TRUE(big.LoadLayout(path.string()));
    }
    const std::vector<PortRecord> marks = {{0, 0, PortStatus::Fault, "", std::nullopt, 1, ""}};
    const ReportData data = CollectReport(big, marks, {}, CurrentSettings{}, "huge.lpx", "", 0);
    // One factor serves both sides, so the proportions are kept: 4096 / 4 = 1024 and 4000 / 4 =
    // 1000.
    EXPECT_EQ(data.cellsPerPixel, 4);
    EXPECT_EQ(data.pictureWidth, 1024);
    EXPECT_EQ(data.pictureHeight, 1000);
    const std::string html = HtmlReport(data);
    // The bound can hold only if the picture is compressed: 1024 by 1000 pixels at three bytes
    // each are about 3 MB, and base64 adds a third to that.
    EXPECT_LT(html.size(), 200'000U);
    const ParsedReport parsed = Parse(html);
    ASSERT_EQ(parsed.picture.width(), 1024);
    const StatusColour fault = ColourOf(PortStatus::Fault);
    EXPECT_EQ(parsed.picture.pixelColor(1000, 999), QColor(fault.red, fault.green, fault.blue));
    // A pixel whose cells hold no light has the dark background colour.
    EXPECT_EQ(parsed.picture.pixelColor(0, 0), QColor(24, 24, 24));
}

// Binary mode keeps the CRLF line ends and the database bytes as they are, which the exact
// comparisons need. A file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two checks: a clean one, and one with problems whose text must come out escaped.
std::vector<NetworkCheck> TwoChecks() {
    NetworkCheck clean;
    clean.started = 1765800000;
    clean.seconds = 12.0;
    clean.passes = 250;
    clean.operatorName = "Li Wei";
    clean.host = "van-2";
    // The values follow the order of the CSV columns: controller, passes, incomplete, missing,
    // passes per second, median, 99th percentile and longest interval, senders, and the time since
    // which it was silent, absent here.
    clean.controllers = {{1, 250, 0, 0, 24.9, 40.1, 100.3, 100.6, "127.0.0.1:21570", std::nullopt}};
    // Starts as a copy, so duration, pass count, host and the row of controller 1 are the same in
    // both checks. Later changes to clean would therefore reach faulty too, and with it the
    // expected texts below.
    NetworkCheck faulty = clean;
    faulty.started = 1765803600;
    faulty.operatorName = "<b>night</b> & \"shift\"";
    faulty.problems = {"controller 2: two senders, 127.0.0.1:21570 and 127.0.0.2:21570",
                       "controller 3: <silent> since 5.0 s"};
    faulty.controllers.push_back(
        {2, 250, 0, 0, 24.9, 40.1, 40.9, 41.0, "127.0.0.1:21570 127.0.0.2:21570", std::nullopt});
    // The absent intervals must come out as empty cells, not as zeros, in both the HTML and the
    // CSV.
    faulty.controllers.push_back(
        {3, 125, 0, 125, 24.9, std::nullopt, std::nullopt, std::nullopt, "127.0.0.1:21570", 5.0});
    return {clean, faulty};
}

TEST_F(ReportTest, NetworkSectionShowsEveryCheckEscaped) {
    const CurrentEstimate estimate = EstimateCurrent(engine, WhiteFrame(), CurrentSettings{});
    ReportData data = CollectReport(engine, Records(), estimate, CurrentSettings{}, "hall.lpx", "", 0);
    const std::string without = HtmlReport(data);
    // A report without network checks has no network heading at all, so the section is looked for
    // both before and after the checks are added to the same data.
    EXPECT_EQ(without.find("<h2>网络</h2>"), std::string::npos);
    data.networkChecks = TwoChecks();
    const std::string html = HtmlReport(data);
    // The result is dropped on purpose: the error check inside Parse fails the test if the
    // escaping left broken markup.
    Parse(html); // well-formed
    EXPECT_NE(html.find("<h2>网络</h2>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"ok\">未发现问题</p>"), std::string::npos);
    EXPECT_NE(html.find("<li class=\"fault\">controller 3: &lt;silent&gt; since 5.0 s</li>"),
              std::string::npos);
    EXPECT_NE(html.find("操作员 &lt;b&gt;night&lt;/b&gt; &amp; &quot;shift&quot;"), std::string::npos)
        << html;
    EXPECT_NE(html.find("<tr class=\"network-controller\" data-controller=\"3\"><td class=\"num\">3</td><td "
                        "class=\"num\">125</td><td class=\"num\">0</td><td class=\"num\">125</td><td "
                        "class=\"num\">24.9</td><td class=\"num\"></td><td class=\"num\"></td><td "
                        "class=\"num\"></td><td>127.0.0.1:21570</td><td class=\"num\">5.0</td></tr>"),
              std::string::npos);

    const std::string csv = CsvReport(data);
    const std::string ports =
        CsvReport(CollectReport(engine, Records(), estimate, CurrentSettings{}, "", "", 0));
    // The network part is appended and must leave the port part untouched. This has to be an
    // ASSERT, because the next substr would throw if the text were shorter than the port part.
    ASSERT_EQ(csv.substr(0, ports.size()), ports);
    // An empty line separates the two tables. There is one row per controller and check, so the
    // first check gives one row and the second three, with start, duration, operator and host
    // repeated in each.
    EXPECT_EQ(csv.substr(ports.size()),
              "\r\nnetwork_check,started,seconds,controller,passes,incomplete,missing,passes_per_second,"
              "interval_median_ms,interval_p99_ms,interval_max_ms,senders,silent_since,operator,host\r\n"
              "1," +
                  FormatTime(1765800000) +
                  ",12.0,1,250,0,0,24.9,40.1,100.3,100.6,127.0.0.1:21570,,Li Wei,van-2\r\n"
                  "2," +
                  FormatTime(1765803600) +
                  ",12.0,1,250,0,0,24.9,40.1,100.3,100.6,127.0.0.1:21570,,"
                  "\"<b>night</b> & \"\"shift\"\"\",van-2\r\n"
                  "2," +
                  FormatTime(1765803600) +
                  ",12.0,2,250,0,0,24.9,40.1,40.9,41.0,127.0.0.1:21570 127.0.0.2:21570,,"
                  "\"<b>night</b> & \"\"shift\"\"\",van-2\r\n"
                  "2," +
                  FormatTime(1765803600) +
                  ",12.0,3,125,0,125,24.9,,,,127.0.0.1:21570,5.0,"
                  "\"<b>night</b> & \"\"shift\"\"\",van-2\r\n");
}

TEST_F(ReportTest, CommandLineReportCarriesTheRecordsNetworkChecks) {
    {
        RecordDatabase::OpenError error;
        // The database is opened in a block of its own, so the handle goes out of scope before the
        // command opens the same record.
        auto database = RecordDatabase::Open(wiring.string(), error);
        ASSERT_NE(database, nullptr) << error.message;
        for (const NetworkCheck& check : TwoChecks()) {
            NetworkCheckTable(*database).Add(check);
        }
    }
    const auto html = dir.File("report.html");
    // The language is given explicitly because the heading searched for below is the Chinese one.
    const auto result =
        lt::RunProcess({LUMAGRID_CLI, "report", wiring.string(), "--html", html.string(), "--lang", "zh"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string text = Slurp(html);
    EXPECT_NE(text.find("<h3>网络检查 2</h3>"), std::string::npos);
    EXPECT_NE(text.find("controller 2: two senders, 127.0.0.1:21570 and 127.0.0.2:21570"), std::string::npos);
}

// Stores the records as the application would, runs the command, and compares its CSV with one
// built in this process. They can match only if the command uses the same defaults: the frame from
// WhiteFrame and a default CurrentSettings.
TEST_F(ReportTest, CommandLineWritesBothReportsFromTheRecord) {
    {
        RecordDatabase::OpenError error;
        auto database = RecordDatabase::Open(wiring.string(), error);
        ASSERT_NE(database, nullptr) << error.message;
        PortRecordTable table(*database);
        for (const PortRecord& record : Records()) {
            table.Put(record);
        }
    }
    const auto html = dir.File("report.html");
    const auto csv = dir.File("report.csv");
    auto result = lt::RunProcess(
        {LUMAGRID_CLI, "report", wiring.string(), "--html", html.string(), "--csv", csv.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const CurrentEstimate estimate = EstimateCurrent(engine, WhiteFrame(), CurrentSettings{});
    // The file name, the remaining text argument and the time are left empty here, since the CSV
    // carries none of them.
    EXPECT_EQ(Slurp(csv),
              CsvReport(CollectReport(engine, Records(), estimate, CurrentSettings{}, "", "", 0)));
    EXPECT_EQ(Parse(Slurp(html)).ports.size(), 4u);

    // --db names another record; one of another wiring file is refused and left alone.
    const auto otherWiring = dir.File("other.lpx");
    lt::WiringSpec other = spec;
    // The changed title is enough to make this a different wiring file, although its ports and
    // lights are the same.
    other.title = "another installation";
    lt::WriteWiringFile(otherWiring, other);
    const std::string db = RecordDatabase::BesidePath(wiring.string());
    const std::string before = Slurp(db);
    result =
        lt::RunProcess({LUMAGRID_CLI, "report", otherWiring.string(), "--db", db, "--csv", csv.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("different wiring file"), std::string::npos) << result.err;
    // Comparing the bytes from before and after shows that the refused command wrote nothing to
    // the record.
    EXPECT_EQ(Slurp(db), before);

    // With neither --html nor --csv the command has no output to produce, and it reports that with
    // the same exit code 2 as the refusal.
    result = lt::RunProcess({LUMAGRID_CLI, "report", wiring.string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("nothing to write"), std::string::npos) << result.err;
}

} // namespace
} // namespace lumagrid::commissioning::test
