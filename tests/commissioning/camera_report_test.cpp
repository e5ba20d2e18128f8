// The reports' camera-check section: the HTML read back with an XML parser (every check with its picture,
// every port with its findings in the installer's words and its lights not seen, outside text escaped),
// and the CSV's rows of findings.
#include "commissioning/camera_report.h"
#include "commissioning/report.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <map>

namespace lumagrid::commissioning {
namespace {

using V = LightVerdict;

// The PNG is encoded in memory, so no file is needed. The 8 x 4 size is what the HTML test looks
// for after the picture has been through base64 and back.
std::vector<std::uint8_t> SmallPng() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Two ports of controller 1, one clean and one faulty. The indices are 0-based here and 1-based in
// the reports, so port index 2 is read back as port 3. The clean port has 4 lights of which 2 were
// seen; its last two verdicts are what the reports print as "3-4".
CameraCheck TwoPortCheck() {
    CameraCheck check;
    check.time = 1'760'000'000;
    // Holds the characters that XML has to escape, so a report that wrote the name raw would fail
    // to parse or read back differently.
    check.operatorName = "Zhao <&> \"Q\"";
    check.picturePng = SmallPng();
    CameraFinding dead;
    dead.kind = "dead-from";
    dead.light = 3;
    CameraFinding swapped;
    swapped.kind = "swapped";
    swapped.withController = 1;
    swapped.withPort = 4;
    check.ports = {
        {0, 0, 4, 2, {}, {V::Ok, V::Ok, V::NotSeen, V::NotSeen}},
        {0, 2, 4, 4, {dead, swapped}, {V::Ok, V::Ok, V::Fault, V::Fault}},
    };
    return check;
}

// One table row. kinds and cells run in parallel: entry i of both comes from the same finding
// span, in document order.
struct ParsedPort {
    std::map<std::string, std::string> attributes;
    std::vector<std::string> kinds;
    std::vector<std::string> cells;
};

struct ParsedSection {
    std::vector<ParsedPort> ports;
    std::vector<QImage> pictures;
    std::vector<std::string> checkLines;
};

// Goes through the start elements once and picks them by tag and class together. Rows, pictures
// and check lines land in separate lists, so which check a port belonged to is not kept.
ParsedSection ParseSection(const std::string& html) {
    ParsedSection parsed;
    QXmlStreamReader xml(QByteArray::fromStdString(html));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto attrs = xml.attributes();
        const QString cls = attrs.value("class").toString();
        if (xml.name() == u"tr" && cls == "camera-port") {
            parsed.ports.emplace_back();
            for (const auto& a : attrs) {
                parsed.ports.back().attributes[a.name().toString().toStdString()] =
                    a.value().toString().toStdString();
            }
        } else if (xml.name() == u"span" && cls == "finding") {
            // Needs a camera-port row opened earlier, because the finding is added to the last row
            // read.
            parsed.ports.back().kinds.push_back(attrs.value("data-kind").toString().toStdString());
            // Reads on to the span's end tag, so the kind is taken from the attributes first.
            parsed.ports.back().cells.push_back(xml.readElementText().toStdString());
        } else if (xml.name() == u"p" && cls == "camera-check") {
            parsed.checkLines.push_back(xml.readElementText().toStdString());
        } else if (xml.name() == u"img" && cls == "camera-picture") {
            const QString src = attrs.value("src").toString();
            const QString prefix = "data:image/png;base64,";
            EXPECT_TRUE(src.startsWith(prefix));
            QImage picture;
            // Data that does not decode leaves a null image, which is still added and then fails
            // the caller's size check.
            picture.loadFromData(QByteArray::fromBase64(src.mid(prefix.size()).toLatin1()), "PNG");
            parsed.pictures.push_back(picture);
        }
    }
    // The loop also ends at the first syntax error, so only this check tells a complete document
    // from one cut short.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return parsed;
}

TEST(CameraReport, HtmlShowsEveryPortsFindingsPictureAndLightsNotSeen) {
    ReportData data;
    data.wiringName = "hall.lpx";
    data.cameraChecks = {TwoPortCheck()};
    const std::string html = HtmlReport(data);
    const ParsedSection parsed = ParseSection(html);
    ASSERT_EQ(parsed.pictures.size(), 1u);
    EXPECT_EQ(parsed.pictures[0].size(), QSize(8, 4));
    ASSERT_EQ(parsed.checkLines.size(), 1u);
    EXPECT_NE(parsed.checkLines[0].find("Zhao <&> \"Q\""), std::string::npos) << "escaped and read back";
    ASSERT_EQ(parsed.ports.size(), 2u);
    EXPECT_EQ(parsed.ports[0].attributes.at("data-verdict"), "ok");
    EXPECT_EQ(parsed.ports[0].attributes.at("data-not-seen"), "3-4");
    EXPECT_TRUE(parsed.ports[0].kinds.empty());
    EXPECT_EQ(parsed.ports[1].attributes.at("data-port"), "3");
    EXPECT_EQ(parsed.ports[1].attributes.at("data-verdict"), "fault");
    EXPECT_EQ(parsed.ports[1].kinds, (std::vector<std::string>{"dead-from", "swapped"}));
    EXPECT_EQ(parsed.ports[1].cells,
              (std::vector<std::string>{"从第 3 灯起不亮", "端口 3 与端口 4 数据线对调"}));
}

TEST(CameraReport, NoCheckNoSection) {
    ReportData data;
    // Empty data must leave out the heading and the markup too, since the class names themselves
    // contain the word searched for.
    EXPECT_EQ(HtmlReport(data).find("camera"), std::string::npos);
    EXPECT_EQ(CsvReport(data).find("camera_check"), std::string::npos);
}

TEST(CameraReport, CsvHasARowPerFindingAndOneForACleanPort) {
    ReportData data;
    data.cameraChecks = {TwoPortCheck()};
    const std::string csv = CsvReport(data);
    // The leading line break ties the match to the start of a row.
    const auto part = csv.find("\r\ncamera_check,");
    ASSERT_NE(part, std::string::npos);
    const std::string camera = csv.substr(part);
    // After the port come the lights in the port, the lights seen, the verdict, the finding's
    // kind, its words and the lights not seen. A clean port keeps its row with the two finding
    // columns empty.
    EXPECT_NE(camera.find(",1,1,4,2,ok,,,3-4\r\n"), std::string::npos) << camera;
    EXPECT_NE(camera.find(",1,3,4,4,fault,dead-from,从第 3 灯起不亮,\r\n"), std::string::npos) << camera;
    EXPECT_NE(camera.find(",1,3,4,4,fault,swapped,端口 3 与端口 4 数据线对调,\r\n"), std::string::npos)
        << camera;
}

// Every kind of finding, every verdict and every heading of the section in English: no Chinese is left
// but the outside text (none here).
TEST(CameraReport, EnglishSectionHasEveryWordInEnglish) {
    CameraCheck check = TwoPortCheck();
    check.operatorName = "Zhao";
    // Fills in the values of every kind at once, so that one helper serves them all and each
    // sentence finds the numbers it needs.
    const auto finding = [](const char* kind) {
        CameraFinding f;
        f.kind = kind;
        f.lights = {2, 5};
        f.light = 4;
        f.withController = 2;
        f.withPort = 1;
        f.by = 1;
        f.order = "GRB";
        f.shown = {{2, true, 1, 2, 7}, {3, false, 0, 0, 0}};
        return f;
    };
    // The last kind is one the report does not know; it must still be named in English and not
    // dropped.
    check.ports.push_back(
        {1,
         0,
         8,
         8,
         {finding("missing"), finding("dead-from"), finding("swapped"), finding("reversed"),
          finding("offset"), finding("colour-order"), finding("misplaced"), finding("something-new")},
         std::vector<V>(8, V::Fault)});
    ReportData data;
    data.cameraChecks = {check};
    const std::string html = HtmlReport(data, ReportLanguage::English);
    const std::string section = html.substr(html.find("<h2>Camera checks</h2>"));
    ASSERT_NE(html.find("<h2>Camera checks</h2>"), std::string::npos);
    // In UTF-8 the lead bytes of Chinese characters and of full-width punctuation are 0xE3 or
    // higher. A dash or a curly quote starts with 0xE2 and passes.
    for (std::size_t i = 0; i < section.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(section[i]), 0xE3)
            << "Chinese left at: " << section.substr(i, 40);
    }
    const ParsedSection parsed = ParseSection(html);
    // The two ports of TwoPortCheck and the one added here.
    ASSERT_EQ(parsed.ports.size(), 3u);
    EXPECT_EQ(parsed.ports[1].cells,
              (std::vector<std::string>{"dark from light 3 on", "data cables of port 3 and port 4 swapped"}));
    EXPECT_NE(section.find("colour order is GRB"), std::string::npos);
    EXPECT_NE(section.find("light order reversed"), std::string::npos);
    EXPECT_NE(section.find("unknown finding something-new"), std::string::npos);
}

} // namespace
} // namespace lumagrid::commissioning
