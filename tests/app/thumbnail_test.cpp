// The thumbnail of archives holding pictures of every kind the browser knows, damaged ones, ones
// too large to decode, and none; and how much of the archive it reads.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <optional>

#include "browser/member_type.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"
#include "thumbnail.h"
#include "vct/vct_format.h"

namespace {

using vct::testing::ArchiveBuilder;

std::string encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

std::string picture(int width, int height, Qt::GlobalColor colour, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

// A one-bit picture, as paint programs save a drawing in two colours.
std::string oneBit(Qt::GlobalColor colour) {
    QImage image(300, 150, QImage::Format_Mono);
    image.setColorTable({QColor(colour).rgb(), QColor(Qt::white).rgb()});
    image.fill(0);
    return encoded(image, "PNG");
}

// A bitmap whose header claims 12000 x 12000 pixels of 32 bits: 576 MB, beyond the reader's limit.
std::string hugeBitmap() {
    std::string b = "BM";
    const auto le32 = [&b](std::int32_t v) { vct::testing::putLe32(b, v); };
    le32(54 + 16);
    le32(0);
    le32(54);
    le32(40);
    le32(12000);
    le32(12000);
    b += std::string("\x01\x00\x20\x00", 4);  // one plane, 32 bits a pixel
    for (int i = 0; i < 6; ++i) le32(0);
    return b + std::string(16, '\xff');
}

struct Member {
    const char* stem;
    const char* ext;
    std::string data;
    std::optional<std::int32_t> offset = {};
};

struct Spot {
    QPoint at;
    Qt::GlobalColor colour;
};

struct Case {
    const char* name;
    std::vector<Member> members;
    int size;
    QSize expected;  // invalid: no thumbnail
    std::vector<Spot> spots;
    const char* problem = "";
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string Text = "This is no picture.\n";

std::vector<Case> cases() {
    const Member red{"RED", "PNG", picture(300, 150, Qt::red)};
    const Member blue{"BLUE", "BMP", picture(40, 40, Qt::blue, "BMP")};
    const Member green{"GREEN", "JPG", picture(100, 200, Qt::green, "JPEG")};
    const Member yellow{"YELLOW", "PNG", picture(64, 64, Qt::yellow)};
    const Member text{"README", "TXT", Text};
    return {
        {"firstPictureScaledToFit", {text, red, blue}, 128, {128, 64}, {{{64, 32}, Qt::red}}},
        {"smallPictureNotEnlarged", {blue}, 256, {40, 40}, {{{20, 20}, Qt::blue}}},
        {"oneBitPictureKeepsItsColour",
         {{"LINE", "PNG", oneBit(Qt::red)}},
         128,
         {128, 64},
         {{{64, 32}, Qt::red}}},
        {"threePicturesShowTheFirst", {blue, red, green}, 128, {40, 40}, {{{20, 20}, Qt::blue}}},
        {"fourPicturesTwoByTwo",
         {red, text, blue, green, yellow},
         128,
         {128, 128},
         {{{32, 32}, Qt::red},
          {{96, 32}, Qt::blue},
          {{32, 96}, Qt::green},
          {{96, 96}, Qt::yellow},
          {{2, 2}, Qt::transparent}}},
        {"damagedPicturePassedOver",
         {{"BROKEN", "PNG", picture(30, 30, Qt::red).substr(0, 40)}, blue},
         64,
         {40, 40},
         {{{20, 20}, Qt::blue}}},
        {"pictureBeyondTheLimitPassedOver",
         {{"HUGE", "BMP", hugeBitmap()}, yellow},
         64,
         {64, 64},
         {{{32, 32}, Qt::yellow}}},
        {"pictureOutsideTheArchivePassedOver",
         {{"GONE", "PNG", picture(30, 30, Qt::red), 1 << 30}, blue},
         64,
         {40, 40},
         {{{20, 20}, Qt::blue}}},
        {"onlyTooLargeAPicture", {{"HUGE", "BMP", hugeBitmap()}}, 64, {}, {}, "no picture"},
        {"noPicture", {text, {"SOUND", "WAV", "RIFF\0\0\0\0WAVE"}}, 64, {}, {}, "no picture"},
        {"noMembers", {}, 64, {}, {}, "no picture"},
    };
}

class Thumbnail : public ::testing::TestWithParam<Case> {};

TEST_P(Thumbnail, ShowsTheFirstPicturesThatDecode) {
    const Case& c = GetParam();
    ArchiveBuilder builder;
    for (const Member& m : c.members) builder.member(m.stem, m.ext, m.data, m.offset);
    const vct::testing::TempDir dir;
    builder.write(dir / "A.VCT");
    const thumbnail::Outcome outcome = thumbnail::render((dir / "A.VCT").string(), c.size);
    EXPECT_EQ(outcome.image.isNull() ? QSize() : outcome.image.size(), c.expected);
    EXPECT_TRUE(outcome.problem.contains(QString::fromUtf8(c.problem)))
        << outcome.problem.toStdString();
    for (const Spot& spot : c.spots) {
        const QColor got = outcome.image.pixelColor(spot.at);
        const QColor want(spot.colour);
        // JPEG and smooth scaling shift colours a little.
        EXPECT_NEAR(got.red(), want.red(), 24) << spot.at.x() << "," << spot.at.y();
        EXPECT_NEAR(got.green(), want.green(), 24) << spot.at.x() << "," << spot.at.y();
        EXPECT_NEAR(got.blue(), want.blue(), 24) << spot.at.x() << "," << spot.at.y();
        EXPECT_EQ(got.alpha(), want.alpha()) << spot.at.x() << "," << spot.at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, Thumbnail, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailOf, FileThatIsNoArchiveOrIsMissing) {
    const vct::testing::TempDir dir;
    vct::testing::writeFile(dir / "card.vct", "BEGIN:VCARD\r\nEND:VCARD\r\n");
    EXPECT_EQ(thumbnail::render((dir / "card.vct").string(), 64).problem, "not a VCT archive");
    const thumbnail::Outcome missing = thumbnail::render((dir / "none.vct").string(), 64);
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_EQ(missing.problem, "No such file or directory");
}

// Counts the bytes read, as a file manager thumbnailing a large archive over a network would pay.
class CountingIo : public vct::Io {
public:
    ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) override {
        const ssize_t got = Io::pread(fd, buffer, count, offset);
        if (got > 0) read += static_cast<std::size_t>(got);
        return got;
    }
    std::size_t read = 0;
};

TEST(ThumbnailOf, ReadsTheSniffedBytesAndThePictureOnly) {
    const std::string large(8 << 20, 'x');  // text, of which only the first bytes are looked at
    const std::string red = picture(300, 150, Qt::red);
    ArchiveBuilder builder;
    builder.member("BIG", "TXT", large).member("RED", "PNG", red).member("AFTER", "DAT", large);
    const vct::testing::TempDir dir;
    builder.write(dir / "A.VCT");
    CountingIo io;
    EXPECT_FALSE(thumbnail::render((dir / "A.VCT").string(), 64, io).image.isNull());
    // The core reads the directory's largest extent at once; then the first bytes of each member
    // (a fourth picture would make a grid), and the picture, whose first bytes Qt's reader probes
    // more than once.
    const std::size_t directory = vct::HeaderSizes[0] + vct::MaxEntries * vct::DirEntrySize;
    EXPECT_LE(io.read, directory + 3 * browser::SniffLength + 2 * red.size())
        << "of " << 2 * large.size() + red.size();
}

}  // namespace

int main(int argc, char** argv) {
    // For Qt's image format plugins (JPEG); no display is opened.
    const QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
