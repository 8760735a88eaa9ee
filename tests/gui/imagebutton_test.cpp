/*
 * Checks an image button by its rendered pixels: each state gets a solid colour, so the colour at
 * the centre tells which image is showing. Events are sent synchronously, which lets a test read
 * the pixels right after each one. Most tests that look at pixels or click call settle first, so
 * that the button is shown and laid out. The rest covers scaling, replacing images and the click
 * callback.
 */
#include "gui/utils/imagebutton.h"

#include "guitestutil.h"
#include "support/diagcapture.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vorn::gui::ImageButton;
using namespace vorn::test;

namespace {

// The default 64 x 64 differs from the button sizes used here, so the images must be scaled to
// fit.
QImage solid(QColor c, int w = 64, int h = 64)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(c);
    return img;
}

// One more colour than there are states, so a surplus fifth image would be recognised if it were
// shown.
const QColor kColours[5] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0),
                            QColor(0, 255, 255)};

// Drops the alpha byte, as rgb() in guitestutil.h does, so both sides compare on colour alone.
QRgb rgbOf(const QColor& c) { return c.rgb() & 0xffffffu; }

// What the button shows now, read from its pixels.
QRgb shown(ImageButton& b) { return rgb(&b, b.width() / 2, b.height() / 2); }

} // namespace

TEST(ImageButton, NewButtonIsMagentaAtItsSizeAndClickPrintsOnclick)
{
    ImageButton b(nullptr, 40, 30);
    settle(&b);
    EXPECT_EQ(b.size(), QSize(40, 30));
    EXPECT_EQ(b.sizeHint(), QSize(40, 30));
    const QImage img = b.grab().toImage();
    ASSERT_EQ(img.size(), QSize(40, 30));
    // Two opposite corners and the centre; (39, 29) is the last pixel inside 40 x 30.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(img.pixelColor(p), QColor(255, 0, 255)) << p.x() << "," << p.y();
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(b.displayImage(ImageButton::State(s)).size(), QSize(40, 30));

    // No callback has been set, so the click reaches the built-in one, which prints this line.
    DiagCapture diag;
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(diag.lines(), std::vector<std::string>{"onclick"});
}

// One case of the fallback rule: a state without an image of its own shows image 0. With two
// images given, Over shows image 1 while Pressed and Disabled go back to 0.
struct TableRow {
    int given;
    int normal, over, pressed, disabled; // index of the image each state shows
};

class SetImageTable : public ::testing::TestWithParam<TableRow> {};

// Walks one button through enter, press, release, leave and disable, comparing the centre colour
// after each step. The order matters, since each expected state follows from the one before.
TEST_P(SetImageTable, EachStateShowsItsImageScaledToTheNominalSize)
{
    const TableRow row = GetParam();
    ImageButton b(nullptr, 24, 24);
    QList<QImage> imgs;
    for (int i = 0; i < row.given; ++i)
        imgs.append(solid(kColours[i]));
    b.setImage(imgs);
    settle(&b);
    EXPECT_EQ(b.size(), QSize(24, 24));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(b.displayImage(ImageButton::State(s)).size(), QSize(24, 24));

    int clicks = 0;
    b.onClick([&](QMouseEvent*) { ++clicks; });
    EXPECT_EQ(shown(b), rgbOf(kColours[row.normal]));
    sendEnter(&b);
    EXPECT_EQ(shown(b), rgbOf(kColours[row.over]));
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(shown(b), rgbOf(kColours[row.pressed]));
    // The pointer is still inside after the release, so the button returns to Over, not Normal.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(shown(b), rgbOf(kColours[row.over]));
    EXPECT_EQ(clicks, 1);
    sendLeave(&b);
    EXPECT_EQ(shown(b), rgbOf(kColours[row.normal]));
    b.setEnabled(false);
    EXPECT_EQ(shown(b), rgbOf(kColours[row.disabled]));
}

// The row with five images expects the same as the row with four: the extra one is ignored.
INSTANTIATE_TEST_SUITE_P(Table, SetImageTable,
                         ::testing::Values(TableRow{1, 0, 0, 0, 0}, TableRow{2, 0, 1, 0, 0}, TableRow{3, 0, 1, 2, 0},
                                           TableRow{4, 0, 1, 2, 3}, TableRow{5, 0, 1, 2, 3}));

TEST(ImageButton, EmptyListChangesNothingAndANullImageKeepsItsState)
{
    ImageButton b(nullptr, 16, 16);
    b.setImage({solid(kColours[0]), solid(kColours[1]), solid(kColours[2]), solid(kColours[3])});
    b.setImage({});
    EXPECT_EQ(b.rawImage(ImageButton::Over).pixelColor(0, 0), kColours[1]);

    // A null entry differs from a missing one: it keeps the state's earlier image and does not
    // fall back to image 0. The four states therefore end as colours 4, 1, 4 and 3.
    b.setImage({solid(kColours[4]), QImage(), solid(kColours[4]), QImage()});
    EXPECT_EQ(b.rawImage(ImageButton::Normal).pixelColor(0, 0), kColours[4]);
    EXPECT_EQ(b.rawImage(ImageButton::Over).pixelColor(0, 0), kColours[1]);
    EXPECT_EQ(b.rawImage(ImageButton::Pressed).pixelColor(0, 0), kColours[4]);
    EXPECT_EQ(b.rawImage(ImageButton::Disabled).pixelColor(0, 0), kColours[3]);
    EXPECT_EQ(b.displayImage(ImageButton::Over).size(), QSize(16, 16));
}

TEST(ImageButton, SetSizeScalesFromTheRawImagesAndSetImageRestoresTheNominalSize)
{
    // A 1-pixel checker loses its detail when shrunk: a size scaled from an earlier,
    // smaller copy shows grey blur instead of the checker.
    QImage checker(64, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::white);
    // QImage equality also depends on the pixel format, so both sides are brought to the format of
    // the checker.
    const auto shownAt = [](const ImageButton& b, ImageButton::State s) {
        return b.displayImage(s).toImage().convertToFormat(QImage::Format_RGBA8888);
    };
    ImageButton b(nullptr, 64, 64);
    b.setImage({checker});
    b.setSize(8, 8);
    EXPECT_EQ(b.size(), QSize(8, 8));
    b.setSize(64, 64);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(shownAt(b, ImageButton::State(s)), checker) << "state " << s;

    // Going through 8 x 8 first matters: the 128 x 128 result must equal the raw 64 x 64 image
    // scaled once, not an enlarged 8 x 8 copy.
    b.setSize(8, 8);
    b.setSize(128, 128);
    EXPECT_EQ(b.size(), QSize(128, 128));
    EXPECT_EQ(b.sizeHint(), QSize(128, 128));
    const QImage fromRaw = checker.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGBA8888);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(shownAt(b, ImageButton::State(s)), fromRaw) << "state " << s;
    // setSize leaves the nominal size from the constructor alone, which is what setImage goes back
    // to below.
    EXPECT_EQ(b.nominalSize(), QSize(64, 64));

    b.setImage({checker});
    EXPECT_EQ(b.size(), QSize(64, 64));
    EXPECT_EQ(shownAt(b, ImageButton::Normal), checker); // used unchanged: the size already matches
}

// A square image fills 30 x 10 completely; keeping its ratio would give 10 x 10.
TEST(ImageButton, AspectIsNotKept)
{
    ImageButton b(nullptr, 30, 10);
    b.setImage({solid(Qt::red, 64, 64)});
    EXPECT_EQ(b.displayImage(ImageButton::Normal).size(), QSize(30, 10));
}

TEST(ImageButton, DisabledShowsTheDisabledImageAndIgnoresThePointer)
{
    ImageButton b(nullptr, 24, 24);
    b.setImage({solid(kColours[0]), solid(kColours[1]), solid(kColours[2]), solid(kColours[3])});
    settle(&b);
    int clicks = 0;
    b.onClick([&](QMouseEvent*) { ++clicks; });
    sendEnter(&b); // last image set by a handler: "over"
    b.setEnabled(false);
    EXPECT_EQ(shown(b), rgbOf(kColours[3]));
    // Pointer events sent while disabled must change neither the image nor the click count.
    sendLeave(&b);
    sendEnter(&b);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(shown(b), rgbOf(kColours[3]));
    EXPECT_EQ(b.shownState(), ImageButton::Disabled);
    EXPECT_EQ(clicks, 0);
    // The last pointer event was an enter, so enabling brings back the Over image, not Normal.
    b.setEnabled(true);
    EXPECT_EQ(shown(b), rgbOf(kColours[1]));
}

TEST(ImageButton, EmptyCallbackKeepsThePreviousOne)
{
    ImageButton b(nullptr, 16, 16);
    settle(&b);
    int clicks = 0;
    b.onClick([&](QMouseEvent* e) {
        ++clicks;
        EXPECT_EQ(e->button(), Qt::LeftButton);
    });
    // An empty function is ignored, so the click below still reaches the counting callback.
    b.onClick({});
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
}

TEST(ImageButton, RightButtonDoesNothing)
{
    ImageButton b(nullptr, 16, 16);
    settle(&b);
    int clicks = 0;
    b.onClick([&](QMouseEvent*) { ++clicks; });
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b.shownState(), ImageButton::Normal);
}

// New images reset the button to Normal even though the pointer has not left: colour 2 is
// expected, not colour 3, the new Over image.
TEST(ImageButton, SetImageUnderThePointerShowsNormal)
{
    ImageButton b(nullptr, 16, 16);
    b.setImage({solid(kColours[0]), solid(kColours[1])});
    settle(&b);
    sendEnter(&b);
    EXPECT_EQ(shown(b), rgbOf(kColours[1]));
    b.setImage({solid(kColours[2]), solid(kColours[3])});
    EXPECT_EQ(shown(b), rgbOf(kColours[2]));
}

// An exception must not travel through Qt's event delivery, so the button has to catch it and
// print one line containing its message.
TEST(ImageButton, ThrowingCallbackIsReportedAndStaysInside)
{
    ImageButton b(nullptr, 16, 16);
    settle(&b);
    b.onClick([](QMouseEvent*) { throw std::runtime_error("boom"); });
    DiagCapture diag;
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(diag.lines().size(), 1u);
    EXPECT_NE(diag.lines()[0].find("boom"), std::string::npos);
}
