// The MJPEG stream reader on byte streams written in the test, fed whole and in small pieces, and the
// camera URL parser.
#include "camera/mjpeg_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace lumagrid::camera {
namespace {

// Ends with the blank line that closes the response head, so whatever a case appends is already
// the stream's body.
std::string Head(const std::string& type) {
    return "HTTP/1.0 200 OK\r\nServer: phone\r\nContent-Type: " + type + "\r\n\r\n";
}

// The first eol after the headers makes the blank line before the body. The last one follows the
// body but is not counted in Content-Length: a body of 5 bytes is declared as 5 and sent as 7 with
// CRLF. Without a length the reader has to drop that line end itself, as the tests expect exactly
// the body back. The delimiter is passed with its dashes so that a case can leave them out.
std::string Part(const std::string& body, bool withLength, const std::string& delimiter = "--frame",
                 const std::string& eol = "\r\n") {
    std::string out = delimiter + eol + "Content-Type: image/jpeg" + eol;
    if (withLength) {
        out += "Content-Length: " + std::to_string(body.size()) + eol;
    }
    return out + eol + body + eol;
}

struct Result {
    std::vector<std::string> parts;
    std::string error;
};

// Plays the network: cuts the stream into pieces, feeds them in order and collects the parts as
// they get ready, up to the first refusal. The piece size must be above 0, or the loop would never
// advance.
Result Read(const std::string& stream, std::size_t piece) {
    MultipartReader reader;
    Result result;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        // substr shortens the last piece by itself: 20 bytes in pieces of 7 arrive as 7, 7 and 6.
        // The string has a name because the span given to Feed only points into it.
        const std::string chunk = stream.substr(at, piece);
        const bool fed =
            reader.Feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
        // A loop, since one piece can complete several parts. It runs before the result of Feed is
        // looked at, so parts finished ahead of an error in the same piece are still collected.
        while (auto part = reader.TakePart()) {
            result.parts.emplace_back(part->begin(), part->end());
        }
        if (!fed) {
            result.error = reader.error();
            break;
        }
    }
    return result;
}

TEST(MultipartReader, PartsOfEveryShapeServersSend) {
    // FF D8 and FF D9 are the markers that start and end a JPEG. The space after D8 also ends the
    // hex escape, which would otherwise swallow a following hex digit.
    const std::string a = "\xFF\xD8 first picture \xFF\xD9";
    // Dashes and a line end inside the picture: a reader that took either alone for the boundary
    // would cut the part short.
    const std::string b = "\xFF\xD8 second -- with dashes\r\n \xFF\xD9";
    const std::string jpeg = "multipart/x-mixed-replace; boundary=frame";
    struct Case {
        const char* name;
        std::string stream;
    };
    // Each shape must give the same two parts. Where the last part has no length, a closing
    // "--frame" line follows, because only the next boundary tells where that part ends; with a
    // length the byte count is enough.
    const std::vector<Case> cases = {
        {"lengths given", Head(jpeg) + Part(a, true) + Part(b, true)},
        {"no lengths: ends found by the boundary",
         Head(jpeg) + Part(a, false) + Part(b, false) + "--frame\r\n"},
        {"quoted boundary",
         Head("multipart/x-mixed-replace;boundary=\"frame\"") + Part(a, true) + Part(b, true)},
        {"lines without the dashes", Head(jpeg) + Part(a, true, "frame") + Part(b, true, "frame")},
        {"declared with the dashes",
         Head("multipart/x-mixed-replace; boundary=--frame") + Part(a, true) + Part(b, true)},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Type: " + jpeg + "\n\n" +
                                Part(a, true, "--frame", "\n") + Part(b, false, "--frame", "\n") +
                                "--frame\n"},
        {"preamble before the first part", Head(jpeg) + "some text\r\n" + Part(a, true) + Part(b, true)},
    };
    for (const Case& c : cases) {
        // The whole stream at once, then 7 bytes, then single bytes. The last splits every line
        // end, header and boundary across calls, so the reader has to keep its state between them.
        for (const std::size_t piece : {c.stream.size(), std::size_t{7}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Result r = Read(c.stream, piece);
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.parts, (std::vector<std::string>{a, b}));
        }
    }
}

TEST(MultipartReader, StreamsThatAreNoMjpegAreRefusedWithTheReason) {
    const std::string jpeg = "multipart/x-mixed-replace; boundary=frame";
    struct Case {
        const char* name;
        std::string stream;
        std::string error;
    };
    // The expected texts are fragments, matched anywhere in the message. Both endless heads hold
    // 20000 characters without a line end, so the limit has to act on a head that is still
    // incomplete.
    const std::vector<Case> cases = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html>", "not 200 OK"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "not 200 OK"},
        {"a web page", Head("text/html; charset=utf-8") + "<html></html>",
         "\"text/html; charset=utf-8\", not an MJPEG"},
        {"a single picture", Head("image/jpeg") + "\xFF\xD8", "not an MJPEG stream"},
        {"no boundary", Head("multipart/x-mixed-replace") + "--frame\r\n", "names no boundary"},
        {"parts that are not pictures", Head(jpeg) + "--frame\r\nContent-Type: text/plain\r\n\r\nhello\r\n",
         "\"text/plain\" pictures, not JPEG"},
        {"a bad length", Head(jpeg) + "--frame\r\nContent-Length: 12x\r\n\r\n", "bad length"},
        {"a huge length", Head(jpeg) + "--frame\r\nContent-Length: 99999999999\r\n\r\n",
         "larger than 16 MiB"},
        {"an endless response head", "HTTP/1.0 200 OK\r\n" + std::string(20000, 'x'),
         "response head is too long"},
        {"an endless part head", Head(jpeg) + "--frame\r\n" + std::string(20000, 'x'),
         "part head of the camera's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In pieces of 1000 the endless response head, 20017 bytes, would take 21 calls, so the
        // reader meets its limit while the head is still growing.
        const Result r = Read(c.stream, 1000);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_TRUE(r.parts.empty());
    }
    // The second stream is a good one, yet it must be refused: after an error a new connection
    // needs a new reader.
    MultipartReader failed;
    const std::string bad = "HTTP/1.0 500 Oops\r\n\r\n";
    EXPECT_FALSE(failed.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size())));
    const std::string good = Head(jpeg) + Part("x", true);
    EXPECT_FALSE(failed.Feed(std::span(reinterpret_cast<const std::uint8_t*>(good.data()), good.size())))
        << "a reader that failed stays failed";
}

TEST(MultipartReader, APartWithoutLengthIsBoundedToo) {
    MultipartReader reader;
    // The blank line follows the boundary directly, so this part has neither type nor length, and
    // the reader must accept that.
    const std::string head = Head("multipart/x-mixed-replace; boundary=frame") + "--frame\r\n\r\n";
    ASSERT_TRUE(reader.Feed(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size())));
    // One repeated byte that is neither a dash nor a line end, so no boundary can turn up and the
    // part just keeps growing.
    const std::vector<std::uint8_t> megabyte(1024 * 1024, 0x55);
    bool fed = true;
    // 17 rounds of 1 MiB go past the 16 MiB limit. The loop stops at the first refusal, so fed
    // stays true only if all 17 were taken.
    for (int i = 0; i < 17 && fed; ++i) {
        fed = reader.Feed(megabyte);
    }
    EXPECT_FALSE(fed);
    EXPECT_NE(reader.error().find("larger than 16 MiB"), std::string::npos);
}

TEST(HttpUrl, CameraAddresses) {
    struct Case {
        const char* url;
        bool ok;
        std::string host;
        std::uint16_t port;
        std::string path;
    };
    // A missing port becomes 80 and a missing path "/". Ports 0 and 99999 lie outside 1 to 65535,
    // and "80x" must not pass as 80.
    for (const Case& c :
         {Case{"http://192.168.1.20:8080/video", true, "192.168.1.20", 8080, "/video"},
          Case{"http://phone/video", true, "phone", 80, "/video"},
          Case{"http://127.0.0.1:4747", true, "127.0.0.1", 4747, "/"},
          Case{"https://phone/video", false, "", 0, ""}, Case{"phone:8080/video", false, "", 0, ""},
          Case{"http://phone:0/video", false, "", 0, ""}, Case{"http://phone:99999/video", false, "", 0, ""},
          Case{"http://phone:80x/video", false, "", 0, ""}, Case{"http://:80/video", false, "", 0, ""},
          Case{"http://phone/vi deo", false, "", 0, ""}}) {
        SCOPED_TRACE(c.url);
        HttpUrl url;
        std::string error;
        // Host, port and path are compared only for accepted addresses; for a refused one the test
        // asks just for a reason and leaves the contents of url open.
        EXPECT_EQ(ParseHttpUrl(c.url, url, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(url.host, c.host);
            EXPECT_EQ(url.port, c.port);
            EXPECT_EQ(url.path, c.path);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace lumagrid::camera
