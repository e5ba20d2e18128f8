// The report in both languages: the text tables, the HTML written from them (no Chinese left in the
// English report but the outside text), lumagrid-cli report's --lang and locale, and the picture's
// port labels.
#include "commissioning/report.h"
#include "commissioning/report_labels.h"
#include "commissioning/report_texts.h"

#include "run_process.h"
#include "session_fixture.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace lumagrid::commissioning::test {
namespace {

namespace lt = lumagrid::testing;

// Han characters and the CJK punctuation and full-width forms.
QStringList ChineseIn(const std::string& text) {
    // The range list decides what counts as Chinese: the middle dot in "Commissioning report ·
    // hall.lpx" lies outside it and may stay in English text. The plus makes a whole run one
    // entry, so "大厅.lpx" gives the single entry "大厅". The expression is static so that it is
    // compiled once for all calls.
    static const QRegularExpression han(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]+"));
    QStringList found;
    auto matches = han.globalMatch(QString::fromStdString(text));
    while (matches.hasNext()) {
        found << matches.next().captured();
    }
    return found;
}

// A set drops order and repetition, because a translation may move or repeat a value:
// "{1}/{0}/{1}" and "{0} {1}" both give {0} and {1}. Just one digit between the braces counts, so
// "{12}" is not a placeholder here.
std::set<std::string> Placeholders(std::string_view text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]\\}"));
    std::set<std::string> found;
    // The size is passed along because a string_view need not end in a null byte.
    auto matches =
        placeholder.globalMatch(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    while (matches.hasNext()) {
        found.insert(matches.next().captured().toStdString());
    }
    return found;
}

// Binary mode keeps the bytes as they are on disk, which the byte-order-mark check on the CSV
// relies on. A file that cannot be opened reads as an empty string, so a search in it finds
// nothing and the caller's expectation fails.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every element with a class of `cls`, as its attributes (and its text under "#text").
std::vector<std::map<std::string, std::string>> Elements(const std::string& html, const QString& cls) {
    // The HTML is read as XML, so the report has to be well-formed: each element closed and
    // outside text escaped.
    std::vector<std::map<std::string, std::string>> found;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    while (!xml.atEnd()) {
        xml.readNext();
        // The class attribute is compared as a whole, so "port" does not match an element of class
        // "port over"; callers ask for that one separately.
        if (xml.isStartElement() && xml.attributes().value("class").toString() == cls) {
            std::map<std::string, std::string> element;
            // The attributes are copied before the text is read, because readElementText moves the
            // reader on to the end tag and the start tag's attributes are gone by then. For the
            // same reason a matching element nested inside another match is not listed by itself.
            for (const auto& a : xml.attributes()) {
                element[a.name().toString().toStdString()] = a.value().toString().toStdString();
            }
            element["#text"] = xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
            found.push_back(std::move(element));
        }
    }
    // A parse error also ends the loop, so without this check a broken report would look like one
    // with fewer elements. It is an EXPECT because the ASSERT macros need a function returning
    // void.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return found;
}

// Walks the enum by number, which needs its values to run from 0 without gaps. Comparing the
// placeholder sets catches a translation that loses a value or asks for one the other language
// does not have.
TEST(ReportTexts, EveryTextHasBothLanguagesWithTheSamePlaceholders) {
    for (std::size_t i = 0; i < kReportTextCount; ++i) {
        const auto text = static_cast<ReportText>(i);
        const std::string_view chinese = ReportTextOf(ReportLanguage::Chinese, text);
        const std::string_view english = ReportTextOf(ReportLanguage::English, text);
        EXPECT_FALSE(chinese.empty()) << "text " << i;
        EXPECT_FALSE(english.empty()) << "text " << i;
        EXPECT_EQ(ChineseIn(std::string(english)), QStringList()) << "text " << i << ": " << english;
        EXPECT_EQ(Placeholders(chinese), Placeholders(english)) << "text " << i << ": " << english;
    }
    // Count is the end marker and not a text, so looking it up has to give an empty view.
    EXPECT_EQ(ReportTextOf(ReportLanguage::English, ReportText::Count), "");
}

TEST(ReportTexts, FillTextPutsTheValuesInPlace) {
    struct Case {
        const char* name;
        const char* pattern;
        std::vector<std::string_view> values;
        const char* filled;
    };
    // The cases fix what is left alone as well as what is replaced: "{0} {2}" with the one value
    // "x" becomes "x {2}", and "{a} {} {12}" comes back unchanged even with two values at hand.
    const Case cases[] = {
        {"in order", "{0} of {1}", {"3", "4"}, "3 of 4"},
        {"out of order and twice", "{1}/{0}/{1}", {"a", "b"}, "b/a/b"},
        {"a value's own braces stay", "{0}", {"{1}"}, "{1}"},
        {"placeholder without a value stays", "{0} {2}", {"x"}, "x {2}"},
        {"braces that are no placeholder", "{a} {} {12}", {"x", "y"}, "{a} {} {12}"},
        {"brace at the end", "mA {", {}, "mA {"},
        {"UTF-8 around", "控制器 {0} · 端口", {"7"}, "控制器 7 · 端口"},
    };
    for (const Case& c : cases) {
        std::string filled;
        // A braced argument list has its length fixed in the source, so the number of values picks
        // the call. The last branch reads two values; a case with three would have its third
        // ignored.
        switch (c.values.size()) {
        case 0:
            filled = FillText(c.pattern, {});
            break;
        case 1:
            filled = FillText(c.pattern, {c.values[0]});
            break;
        default:
            filled = FillText(c.pattern, {c.values[0], c.values[1]});
        }
        EXPECT_EQ(filled, c.filled) << c.name;
    }
}

// Checks the order of precedence on plain strings, without touching the process environment; an
// empty string stands for a setting that is absent.
TEST(ReportTexts, LanguageFollowsTheOptionElseTheLocale) {
    struct Case {
        const char* name;
        const char *option, *lcAll, *lcMessages, *lang;
        ReportLanguage language;
        bool known;
    };
    constexpr auto en = ReportLanguage::English;
    constexpr auto zh = ReportLanguage::Chinese;
    // The first non-empty setting decides, in the order option, LC_ALL, LC_MESSAGES, LANG: with
    // en_GB, zh_CN.UTF-8 and C in the last three, en_GB wins and gives English. The language code
    // has to be "en" itself, so "eo" falls back to Chinese, as do "C" and nothing at all.
    const Case cases[] = {
        {"LANG=en_US.UTF-8", "", "", "", "en_US.UTF-8", en, true},
        {"LANG=en", "", "", "", "en", en, true},
        {"LANG=en.UTF-8", "", "", "", "en.UTF-8", en, true},
        {"LANG=zh_CN.UTF-8", "", "", "", "zh_CN.UTF-8", zh, true},
        {"LANG=C", "", "", "", "C", zh, true},
        {"nothing set", "", "", "", "", zh, true},
        {"LANG=eo is not English", "", "", "", "eo", zh, true},
        {"LC_MESSAGES wins over LANG", "", "", "zh_CN.UTF-8", "en_US.UTF-8", zh, true},
        {"LC_ALL wins over both", "", "en_GB", "zh_CN.UTF-8", "C", en, true},
        {"--lang en under zh_CN", "en", "", "", "zh_CN.UTF-8", en, true},
        {"--lang zh under en_US", "zh", "en_US.UTF-8", "", "", zh, true},
        {"--lang fr is refused", "fr", "", "", "en_US", en, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that never sets it fails the
        // case.
        bool known = !c.known;
        const ReportLanguage language = ChooseReportLanguage(c.option, c.lcAll, c.lcMessages, c.lang, known);
        EXPECT_EQ(known, c.known) << c.name;
        // For a refused option the returned language is not compared, so the language in that row
        // of the table has no effect.
        if (c.known) {
            EXPECT_EQ(language, c.language) << c.name;
        }
    }
}

// Gives each test its own directory, wiring file and loaded engine, since GoogleTest builds a new
// fixture object for every test.
class ReportLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        wiring = dir.File("hall.lpx");
        lt::WriteWiringFile(wiring, ThreeSchemaSpec());
        // The engine's lock is held while the layout loads and is released when SetUp ends. A
        // failed load is fatal here, so the test body does not run on an engine without a layout.
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayout(wiring.string()));
    }

    // Every part of the report present: marks from both places, a port and a controller over their
    // limits, a clean and a faulty network check. No outside text is Chinese.
    ReportData FullData() const {
        // Controllers and ports count from 0 here and from 1 in the report. The first port is
        // marked Ok and then Fault, and the later mark has to win: controller 1 then shows 2 of 3
        // ports verified, 1 OK and 1 fault, while both marks stay in the history.
        const std::vector<PortRecord> marks = {
            {0, 0, PortStatus::Ok, "plug reseated", 11, 1765800000, "Li Wei", MarkSource::Desk},
            {0, 0, PortStatus::Fault, "light 7 dark", std::nullopt, 1765800600, "Zhang", MarkSource::Phone},
            {0, 2, PortStatus::Ok, "", std::nullopt, 1765800700, "Zhang", MarkSource::Desk},
        };
        // The limits are low enough for this layout to exceed them: controller 2 port 1 is
        // estimated at 1500 mA against 1000. The controller limit has to be exceeded too, because
        // a later test needs at least one "over-controller" element.
        CurrentSettings settings;
        settings.portLimitMilliamps = 1000.0;
        settings.controllerLimitMilliamps = 2000.0;
        const CurrentEstimate estimate = EstimateCurrentForFill(engine, kEstimateFill, settings);
        // The hash "abc" and the times are fixed values, so the tests can search for exact text.
        ReportData data = CollectReport(engine, marks, estimate, settings, "hall.lpx", "abc", 1765801000);
        NetworkCheck clean;
        clean.started = 1765800000;
        clean.seconds = 12.0;
        clean.operatorName = "Li Wei";
        clean.controllers = {{1, 250, 0, 0, 24.9, 40.1, 100.3, 100.6, "127.0.0.1:21570", std::nullopt}};
        // Copied once the clean check is filled in, so the two differ just in the problem list.
        // The empty list is what brings up "No problems found" for the first check.
        NetworkCheck faulty = clean;
        faulty.problems = {"controller 2: never seen, though the wiring file has it"};
        data.networkChecks = {clean, faulty};
        return data;
    }

    // Declared before the engine and therefore destroyed after it, so the directory outlives the
    // engine that loaded a file from it.
    lt::TempDir dir;
    std::filesystem::path wiring;
    engine::OutputEngine engine;
};

// The same places of the report, in each language.
TEST_F(ReportLanguageTest, HeadingsTableHeadsAndStatusWordsAreInTheChosenLanguage) {
    struct Case {
        const char* name;
        const char* chinese;
        const char* english;
    };
    // Each pair carries enough markup or figures to pin one place in the page. The Chinese half
    // must contain something that differs by language, because it is also searched for in the
    // English report and must be absent there.
    const Case cases[] = {
        {"html lang", "lang=\"zh-CN\" xml:lang=\"zh-CN\"", "lang=\"en\" xml:lang=\"en\""},
        {"title", "<title>调试报告 · hall.lpx</title>", "<title>Commissioning report · hall.lpx</title>"},
        {"first heading", "<h1>调试报告</h1>", "<h1>Commissioning report</h1>"},
        {"wiring line", "<p>布线文件: <b>hall.lpx</b> · SHA-256 <code>abc</code>",
         "<p>Wiring file: <b>hall.lpx</b> · SHA-256 <code>abc</code>"},
        {"totals heads", "<tr><th>端口</th><th>已验证</th><th>正常</th><th>故障</th><th>未测</th><th>灯</th>",
         "<tr><th>Ports</th><th>Verified</th><th>OK</th><th>Fault</th><th>Untested</th><th>Lights</th>"},
        {"picture heading", "<h2>安装图</h2>", "<h2>Installation</h2>"},
        {"label legend", "标签: 控制器/端口", "Labels: controller/port"},
        {"estimate rule", "每个灯为 FFFFFF (全白)", "every light at FFFFFF (full white)"},
        {"over the limit", "<h2>超过限值 (估算)</h2>", "<h2>Over the limit (estimated)</h2>"},
        {"port over its limit", ">控制器 2 · 端口 1: 1500 mA</li>", ">Controller 2 · port 1: 1500 mA</li>"},
        {"controller heading", "<h2>控制器 1</h2>", "<h2>Controller 1</h2>"},
        {"controller summary", "<p>已验证 2 / 3 · 正常 1 · 故障 1 · 电流估算 ",
         "<p>Verified 2 / 3 · OK 1 · fault 1 · estimated current "},
        {"port table heads",
         "<tr><th>端口</th><th>灯</th><th>状态</th><th>实数</th><th>备注</th><th>时间</th><th>操作员</th><th>"
         "电流估算 (mA)</th></tr>",
         "<tr><th>Port</th><th>Lights</th><th>Status</th><th>Counted</th><th>Note</th><th>Time</th><th>"
         "Operator</th><th>Current estimate (mA)</th></tr>"},
        {"status fault", "<td class=\"fault\">故障</td>", "<td class=\"fault\">Fault</td>"},
        {"status ok", "<td class=\"ok\">正常</td>", "<td class=\"ok\">OK</td>"},
        {"status untested", "<td class=\"untested\">未测</td>", "<td class=\"untested\">Untested</td>"},
        {"history heading", "<h2>标记历史</h2>", "<h2>Mark history</h2>"},
        {"history source desk", "<td>调试台</td>", "<td>Desk</td>"},
        {"history source phone", "<td>手机</td>", "<td>Phone</td>"},
        {"network heading", "<h2>网络</h2>", "<h2>Network</h2>"},
        {"network check", "<h3>网络检查 2</h3>", "<h3>Network check 2</h3>"},
        {"network line", "监听 12.0 秒", "listened 12.0 s"},
        {"no problems", "<p class=\"ok\">未发现问题</p>", "<p class=\"ok\">No problems found</p>"},
        {"network heads", "<th>间隔中位 (ms)</th>", "<th>Interval median (ms)</th>"},
    };
    const ReportData data = FullData();
    const std::string chinese = HtmlReport(data, ReportLanguage::Chinese);
    const std::string english = HtmlReport(data, ReportLanguage::English);
    EXPECT_EQ(HtmlReport(data), chinese) << "Chinese is the default";
    for (const Case& c : cases) {
        EXPECT_NE(chinese.find(c.chinese), std::string::npos) << c.name << ": " << c.chinese;
        EXPECT_NE(english.find(c.english), std::string::npos) << c.name << ": " << c.english;
        EXPECT_EQ(english.find(c.chinese), std::string::npos) << c.name << " stays Chinese in English";
    }
    // Catches untranslated text in places the table does not list. It can demand an empty result
    // because the names and notes in FullData use Latin letters.
    EXPECT_EQ(ChineseIn(english), QStringList()) << english;
}

// Outside text is written as it is in either language, and is the only Chinese of an English report;
// the figures do not depend on the language.
TEST_F(ReportLanguageTest, EnglishReportKeepsOutsideTextAndEveryFigure) {
    ReportData data = FullData();
    data.wiringName = "大厅.lpx";
    // The chosen entry must be a marked port: record is dereferenced and history.back() needs at
    // least one entry. The note is set in the record and in the history, as the report prints
    // both.
    data.ports[1].record->note = "插头松动 <b>";
    data.ports[1].history.back().note = "插头松动 <b>";
    data.ports[1].record->operatorName = "李伟";
    data.networkChecks[1].host = "货车";
    const std::string english = HtmlReport(data, ReportLanguage::English);
    // The runs come in page order. The file name appears twice, in the title and the wiring line;
    // the note appears in the port table and again in the history; the operator appears once
    // because the history entry keeps "Zhang".
    EXPECT_EQ(ChineseIn(english), (QStringList{"大厅", "大厅", "插头松动", "李伟", "插头松动", "货车"}));
    // The angle brackets in the note have to come out escaped. Left raw, the unclosed tag would
    // also make the XML reading below fail.
    EXPECT_NE(english.find("插头松动 &lt;b&gt;"), std::string::npos);

    const std::string chinese = HtmlReport(data, ReportLanguage::Chinese);
    for (const QString cls :
         {"port", "port over", "mark", "network-controller", "over-port", "over-controller", "port-label"}) {
        auto inEnglish = Elements(english, cls);
        auto inChinese = Elements(chinese, cls);
        // Without this, a class missing from both reports would compare nothing and pass.
        ASSERT_FALSE(inEnglish.empty()) << cls.toStdString();
        ASSERT_EQ(inEnglish.size(), inChinese.size()) << cls.toStdString();
        for (std::size_t i = 0; i < inEnglish.size(); ++i) {
            // The text differs by language, so it is dropped and the remaining attributes, which
            // carry the figures, must match exactly.
            inEnglish[i].erase("#text");
            inChinese[i].erase("#text");
            EXPECT_EQ(inEnglish[i], inChinese[i]) << cls.toStdString() << " " << i;
        }
    }
}

TEST_F(ReportLanguageTest, CommandLineWritesTheLanguageAskedForOrTheLocales) {
    const auto html = dir.File("report.html");
    const auto csv = dir.File("report.csv");
    struct Case {
        const char* name;
        std::vector<std::string> environment; // for env(1): what to set and unset
        std::vector<std::string> options;
        const char* heading;
    };
    const Case cases[] = {
        {"--lang en", {"LANG=zh_CN.UTF-8"}, {"--lang", "en"}, "<h1>Commissioning report</h1>"},
        {"--lang zh", {"LANG=en_US.UTF-8"}, {"--lang", "zh"}, "<h1>调试报告</h1>"},
        {"English locale", {"LANG=en_US.UTF-8"}, {}, "<h1>Commissioning report</h1>"},
        {"C locale", {"LANG=C"}, {}, "<h1>调试报告</h1>"},
    };
    for (const Case& c : cases) {
        // Both variables take precedence over LANG, so values inherited from the machine running
        // the tests could decide the language. Removing them leaves LANG and the option in charge.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "LC_ALL", "-u", "LC_MESSAGES"};
        // Assignments must stand before the program name: env(1) takes the first argument that is
        // not an assignment as the command and hands it everything after that.
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.insert(argv.end(), {LUMAGRID_CLI, "report", wiring.string(), "--html", html.string(), "--csv",
                                 csv.string()});
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto result = lt::RunProcess(argv);
        // Fatal because all cases write to the same paths; after a failed run the checks below
        // could read the previous case's files.
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_NE(Slurp(html).find(c.heading), std::string::npos) << c.name;
        // The 14 bytes are the 3-byte UTF-8 mark plus the 11 characters of "controller,". The
        // column name is the same in every case, whatever the language. The literal is split
        // because the "c" would otherwise be read as another hex digit of the last escape.
        EXPECT_EQ(Slurp(csv).substr(0, 14), "\xEF\xBB\xBF"
                                            "controller,")
            << c.name;
    }
    // A language the report does not have is refused, and nothing is written.
    std::filesystem::remove(html);
    // The report left by the last case has just been removed, so a file found afterwards could
    // only come from this run.
    const auto refused =
        lt::RunProcess({LUMAGRID_CLI, "report", wiring.string(), "--html", html.string(), "--lang", "fr"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--lang takes zh or en, not \"fr\""), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(html));
}

// The box's distance from its anchor, 0 when the anchor is inside.
std::int32_t Distance(const PortLabel& label) {
    // Takes the larger of the horizontal and vertical gaps, not their sum. On each axis one
    // difference is positive when the anchor is outside, and the 0 wins when it is within: a box
    // at x 110 with width 30 and an anchor at 100 gives max(10, 0, -40) = 10.
    const LabelBox& b = label.box;
    const std::int32_t dx = std::max({b.x - label.anchorX, 0, label.anchorX - (b.x + b.width)});
    const std::int32_t dy = std::max({b.y - label.anchorY, 0, label.anchorY - (b.y + b.height)});
    return std::max(dx, dy);
}

// The square drawn over a light: kAnchorRadius pixels to each side plus the centre pixel. The
// first column to its right is therefore anchorX + kAnchorRadius + 1.
LabelBox AnchorMark(const PortLabel& label) {
    return {label.anchorX - kAnchorRadius, label.anchorY - kAnchorRadius, 2 * kAnchorRadius + 1,
            2 * kAnchorRadius + 1};
}

std::vector<PortLabel> Anchored(const std::vector<std::pair<int, int>>& anchors) {
    std::vector<PortLabel> labels;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        PortLabel label;
        // Numbers the labels as eight ports to a controller, so index 0 is 1/1, index 7 is 1/8 and
        // index 8 is 2/1. The box and the crowded flag are left for PlacePortLabels to set.
        label.controller = 1 + static_cast<std::int32_t>(i) / 8;
        label.port = 1 + static_cast<std::int32_t>(i) % 8;
        label.anchorX = anchors[i].first;
        label.anchorY = anchors[i].second;
        labels.push_back(label);
    }
    return labels;
}

// Lists the anchors row by row, with the same step and first offset on both axes. With 12 columns,
// 6 rows, step 40 and first 16, the last anchor is at 456, 216, inside the 512 by 256 picture.
std::vector<std::pair<int, int>> GridOfAnchors(int columns, int rows, int step, int first) {
    std::vector<std::pair<int, int>> anchors;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            anchors.emplace_back(first + c * step, first + r * step);
        }
    }
    return anchors;
}

TEST(ReportLabels, EveryLabelSitsBesideItsLightInsideThePictureClearOfTheOthers) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::vector<std::pair<int, int>> anchors;
        bool roomForAll;
    };
    // Anchors run from 0 to size - 1, so 199, 199 is the last pixel of a 200 by 200 picture. The
    // final case puts 40 labels into 60 by 40 pixels, where some have to end up crowded.
    const Case cases[] = {
        {"one in the middle", 200, 200, {{100, 100}}, true},
        {"at the right edge", 200, 200, {{198, 100}}, true},
        {"in the bottom right corner", 200, 200, {{199, 199}}, true},
        {"in the top left corner", 200, 200, {{0, 0}}, true},
        {"a dense row, 8 px apart", 200, 200, GridOfAnchors(10, 1, 8, 20), true},
        {"a dense column, 6 px apart", 200, 200, {{50, 20}, {50, 26}, {50, 32}, {50, 38}, {50, 44}}, true},
        {"a grid every 40 px", 512, 256, GridOfAnchors(12, 6, 40, 16), true},
        {"the far corner of a huge grid", 1024, 1000, {{1000, 999}}, true},
        {"more labels than the picture holds", 60, 40, GridOfAnchors(10, 4, 6, 3), false},
    };
    for (const Case& c : cases) {
        std::vector<PortLabel> labels = Anchored(c.anchors);
        PlacePortLabels(labels, c.width, c.height);
        int crowded = 0;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const PortLabel& a = labels[i];
            const std::string where = std::string(c.name) + ", label " + a.text();
            // The size and the picture bounds hold for crowded labels too, which is why these
            // checks come before the skip below.
            EXPECT_EQ(a.box.width,
                      static_cast<std::int32_t>(a.text().size()) * kLabelCharWidth + 2 * kLabelPadding)
                << where;
            EXPECT_EQ(a.box.height, kLabelHeight) << where;
            EXPECT_GE(a.box.x, 0) << where;
            EXPECT_GE(a.box.y, 0) << where;
            EXPECT_LE(a.box.x + a.box.width, c.width) << where;
            EXPECT_LE(a.box.y + a.box.height, c.height) << where;
            crowded += a.crowded ? 1 : 0;
            // A crowded label is one that found no free place, so neither the distance nor the
            // overlap rules apply to it.
            if (a.crowded) {
                continue;
            }
            // The furthest allowed place is three label heights beyond the first pixel outside the
            // light's mark.
            EXPECT_LE(Distance(a), kAnchorRadius + 1 + 3 * kLabelHeight) << where;
            for (std::size_t j = 0; j < labels.size(); ++j) {
                if (j != i) {
                    // A label must keep clear of the marks of all other lights, including those
                    // whose own label is crowded.
                    EXPECT_FALSE(a.box.Overlaps(AnchorMark(labels[j])))
                        << where << " covers " << labels[j].text();
                    // Overlap with a crowded label is accepted, since that one had to go
                    // somewhere.
                    EXPECT_TRUE(labels[j].crowded || !a.box.Overlaps(labels[j].box))
                        << where << " overlaps " << labels[j].text();
                }
            }
        }
        // Works both ways: a case with room must have no crowded label, and the overfull case must
        // have at least one.
        EXPECT_EQ(crowded == 0, c.roomForAll) << c.name << ": " << crowded << " crowded";
    }
}

// A label is beside its light, not on it, where there is room: right of it first.
TEST(ReportLabels, ALoneLabelGoesRightOfItsLight) {
    std::vector<PortLabel> labels = Anchored({{100, 100}});
    PlacePortLabels(labels, 200, 200);
    // The first column to the right of the light's mark; vertically the box is centred on the
    // light by half its height.
    EXPECT_EQ(labels[0].box.x, 100 + kAnchorRadius + 1);
    EXPECT_EQ(labels[0].box.y, 100 - kLabelHeight / 2);
    EXPECT_FALSE(labels[0].crowded);
}

TEST_F(ReportLanguageTest, PictureHasALabelAtEveryPortsFirstLight) {
    const ReportData data = FullData();
    const std::string html = HtmlReport(data, ReportLanguage::English);
    const auto labels = Elements(html, "port-label");
    // 16 x 8 cells shown 32 page pixels each: a light's centre is at 32 n + 16.
    struct Expected {
        const char *controller, *port, *anchor, *text;
    };
    // The anchors follow from the cell: row 0 gives 16, row 1 gives 48, row 2 gives 80 and row 4
    // gives 32 * 4 + 16 = 144. Controller 1 has no label for port 2.
    const Expected expected[] = {{"1", "1", "16,16", "1/1"},
                                 {"1", "3", "16,48", "1/3"},
                                 {"1", "4", "16,80", "1/4"},
                                 {"2", "1", "16,144", "2/1"}};
    // Fatal because the loop indexes the expected table by the number of labels found.
    ASSERT_EQ(labels.size(), std::size(expected));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].at("data-controller"), expected[i].controller);
        EXPECT_EQ(labels[i].at("data-port"), expected[i].port);
        EXPECT_EQ(labels[i].at("data-anchor"), expected[i].anchor);
        EXPECT_EQ(labels[i].at("#text"), expected[i].text);
        // The attribute has to be absent altogether for a label that found its place, not present
        // with a false value.
        EXPECT_EQ(labels[i].count("data-crowded"), 0U);
    }
    // 16 cells of 32 pixels make 512 and 8 make 256. The view box and the image must share this
    // size for the label anchors to fall on their lights.
    EXPECT_NE(html.find("viewBox=\"0 0 512 256\""), std::string::npos);
    EXPECT_NE(html.find("<img class=\"picture\" alt=\"Installation\" width=\"512\" height=\"256\""),
              std::string::npos);
}

} // namespace
} // namespace lumagrid::commissioning::test
