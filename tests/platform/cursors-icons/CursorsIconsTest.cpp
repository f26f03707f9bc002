/*
 * Checks cursors and icons from the calls a program makes down to the pixels. The cursor tests set
 * theme and resource cursors, then look at both the recorded state and the override cursor Qt
 * holds, which needs the Qt application to exist first. The icon tests register icon families from
 * the built resource file, draw them, and compare the result with the source PNGs decoded
 * separately. Cursor state, the current resource file and the icon registry are shared by the
 * process, so tests restore or unregister what they change, and each icon test uses its own type
 * code.
 */
#include "platform/events/EventCore.h"
#include "platform/hitoolbox/Cursors.h"
#include "platform/hitoolbox/CursorsTesting.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/resources/MacMemory.h"
#include "platform/resources/Resources.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kRsrc = std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/main.rsrc";
const std::string kIcons = std::string(CORVANEL_SOURCE_DIR) + "/resources/rsrc/icons/";

// A PNG decoded with libpng into A, R, G, B bytes: the oracle for what the registry draws.
bool DecodePng(const std::string& path, int* w, int* h, std::vector<UInt8>& argb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be set before the size is computed, as the size depends on the bytes per
    // pixel.
    image.format = PNG_FORMAT_ARGB;
    argb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr);
    *w = int(image.width);
    *h = int(image.height);
    return ok;
}

TEST(Cursors, ThemeCursorsReachTheApplication) {
    events::EnsureQtApplication();
    ASSERT_EQ(SetThemeCursor(kThemeWatchCursor), noErr);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    auto state = hitoolbox::testing::CurrentCursor();
    EXPECT_TRUE(state.isTheme);
    EXPECT_EQ(state.theme, kThemeWatchCursor);
    EXPECT_TRUE(state.onDisplay);

    InitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    EXPECT_EQ(hitoolbox::testing::CurrentCursor().theme, kThemeArrowCursor);

    // An unknown cursor number must be refused without touching anything: the counter of changes
    // stays put and the arrow set before remains.
    int changes = hitoolbox::testing::CurrentCursor().changes;
    EXPECT_EQ(SetThemeCursor(99), themeBadCursorIndexErr);
    EXPECT_EQ(hitoolbox::testing::CurrentCursor().changes, changes);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST(Cursors, ResourceCursorsKeepTheirPictureAndHotSpot) {
    events::EnsureQtApplication();
    // The resource file opened next is needed by GetCursor. The file that was current before is
    // remembered here and made current again at the end, so other tests see no change.
    short previous = CurResFile();
    short ref = OpenResFileAtPath(kRsrc.c_str(), fsRdPerm);
    ASSERT_GT(ref, 0);
    for (short id : {1002, 1003, 1004, 1005, 1006}) {
        CursHandle c = GetCursor(id);
        ASSERT_NE(c, nullptr) << id;
        SetCursor(*c);
        auto state = hitoolbox::testing::CurrentCursor();
        EXPECT_FALSE(state.isTheme);
        // Compares the whole record, so picture, mask and hot spot must all arrive unchanged.
        EXPECT_EQ(std::memcmp(&state.custom, *c, sizeof(Cursor)), 0);
        const QCursor* shown = QGuiApplication::overrideCursor();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->shape(), Qt::BitmapCursor);
        // Mac points are given as vertical and horizontal, while QPoint takes x first, hence h
        // before v.
        EXPECT_EQ(shown->hotSpot(), QPoint((*c)->hotSpot.h, (*c)->hotSpot.v));
        QImage image = shown->bitmap().toImage().convertToFormat(QImage::Format_Mono);
        QImage mask = shown->mask().toImage().convertToFormat(QImage::Format_Mono);
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Each row is a 16-bit word with the leftmost pixel in the highest bit: x = 0
                // reads bit 15 and x = 15 reads bit 0.
                bool data = ((*c)->data[y] >> (15 - x)) & 1,
                     inMask = ((*c)->mask[y] >> (15 - x)) & 1;
                // A set bit of a bitmap is Qt's colour 1, drawn black.
                EXPECT_EQ(image.pixel(x, y) == qRgb(0, 0, 0), data) << id << " " << x << "," << y;
                EXPECT_EQ(mask.pixel(x, y) == qRgb(0, 0, 0), inMask) << id << " " << x << "," << y;
            }
        ReleaseResource(reinterpret_cast<Handle>(c));
    }
    SetCursor(nullptr); // ignored
    // The last resource cursor is still in place, so a null cursor did not fall back to a theme
    // cursor.
    EXPECT_FALSE(hitoolbox::testing::CurrentCursor().isTheme);
    CloseResFile(ref);
    UseResFile(previous);
}

// Gives each icon test a file record for the built resource file. Should the record not be made,
// the fatal check in SetUp keeps the test body from running.
class IconRegistry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(kRsrc.c_str()), &spec_), noErr);
    }
    FSSpec spec_{};
};

TEST_F(IconRegistry, DrawsTheFamilysPictures) {
    IconRef icon = nullptr;
    ASSERT_EQ(RegisterIconRefFromResource('tSt1', 'TEMP', &spec_, 3000, &icon), noErr);
    ASSERT_NE(icon, nullptr);
    for (int size : {16, 32}) {
        int w = 0, h = 0;
        std::vector<UInt8> want;
        ASSERT_TRUE(DecodePng(kIcons + "screen_" + std::to_string(size) + ".png", &w, &h, want));
        ASSERT_EQ(w, size);
        // Four bytes for each pixel, so a row is size * 4 bytes long, which is the row length
        // passed to the drawing call.
        std::vector<UInt8> got(std::size_t(size * size * 4));
        ASSERT_TRUE(hitoolbox::RenderIcon(icon, size, got.data(), size * 4));
        // Steps from pixel to pixel, with got[i] as the alpha byte. Alpha must match for each
        // pixel. The index in the message is i / 4, so at size 16 index 17 means x = 1, y = 1.
        for (std::size_t i = 0; i < got.size(); i += 4) {
            ASSERT_EQ(got[i], want[i]) << size << " alpha at " << i / 4;
            if (want[i] == 255) { // colours are defined where the pixel is opaque
                ASSERT_EQ(std::memcmp(&got[i], &want[i], 4), 0) << size << " at " << i / 4;
            }
        }
    }
    // Other sizes are scaled: 64 from the 32-pixel picture, with ink where it has ink.
    std::vector<UInt8> big(64 * 64 * 4);
    ASSERT_TRUE(hitoolbox::RenderIcon(icon, 64, big.data(), 64 * 4));
    // Adds up the alpha of all pixels. A sum above zero shows that something was drawn at this
    // size; the exact scaled pixels are not compared.
    long alpha = 0;
    for (std::size_t i = 0; i < big.size(); i += 4)
        alpha += big[i];
    EXPECT_GT(alpha, 0);
    EXPECT_FALSE(hitoolbox::RenderIcon(icon, 0, big.data(), 0));
    // Releasing gives up the owner that registering created, but the type and creator pair stays
    // registered until it is removed as well.
    ReleaseIconRef(icon);
    UnregisterIconRef('tSt1', 'TEMP');
}

TEST_F(IconRegistry, OwnersAndRegistration) {
    short before = CurResFile();
    IconRef a = nullptr, b = nullptr, c = nullptr;
    // Registering makes the caller the first owner. Each later call that hands out the same
    // reference adds one, so the second registration and the lookup bring the count to 3.
    ASSERT_EQ(RegisterIconRefFromResource('tSt2', 'TEMP', &spec_, 3101, &a), noErr);
    EXPECT_EQ(CurResFile(), before); // the resource file does not stay current
    UInt16 owners = 0;
    EXPECT_EQ(GetIconRefOwners(a, &owners), noErr);
    EXPECT_EQ(owners, 1);
    // A different resource number, 3102, is given, yet the existing icon comes back: the type and
    // creator pair decides, not the resource.
    ASSERT_EQ(RegisterIconRefFromResource('tSt2', 'TEMP', &spec_, 3102, &b), noErr);
    EXPECT_EQ(b, a); // the pair is registered already
    ASSERT_EQ(GetIconRef(0, 'tSt2', 'TEMP', &c), noErr);
    EXPECT_EQ(c, a);
    GetIconRefOwners(a, &owners);
    EXPECT_EQ(owners, 3);
    // Brings the count from 3 down to 0. The registration alone now keeps the icon, and the next
    // lookup makes one owner again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReleaseIconRef(a), noErr);
    // Registered, so still there with no owner.
    IconRef again = nullptr;
    ASSERT_EQ(GetIconRef(0, 'tSt2', 'TEMP', &again), noErr);
    EXPECT_EQ(again, a);
    // Removes the pair from the registry, but an icon that still has an owner stays usable until
    // that owner releases it.
    EXPECT_EQ(UnregisterIconRef('tSt2', 'TEMP'), noErr);
    std::vector<UInt8> px(16 * 16 * 4);
    EXPECT_TRUE(hitoolbox::RenderIcon(a, 16, px.data(), 64)); // one owner left
    EXPECT_EQ(ReleaseIconRef(a), noErr);
    // Neither an owner nor a registration is left. The old reference must now be answered with an
    // error by drawing, releasing and acquiring, and the pair can no longer be found.
    EXPECT_FALSE(hitoolbox::RenderIcon(a, 16, px.data(), 64));
    EXPECT_EQ(ReleaseIconRef(a), invalidIconRefErr);
    EXPECT_EQ(AcquireIconRef(a), invalidIconRefErr);
    EXPECT_EQ(GetIconRef(0, 'tSt2', 'TEMP', &again), noSuchIconErr);
    EXPECT_EQ(UnregisterIconRef('tSt2', 'TEMP'), noSuchIconErr);
}

TEST_F(IconRegistry, RefusalsLeaveTheCurrentFile) {
    short before = CurResFile();
    IconRef icon = nullptr;
    EXPECT_EQ(RegisterIconRefFromResource('tSt3', 'TEMP', &spec_, 2999, &icon), resNotFound);
    EXPECT_EQ(CurResFile(), before);
    // A resource that is not an icon family.
    EXPECT_EQ(RegisterIconRefFromResource('tSt3', 'TEMP', &spec_, 128, &icon), resNotFound);
    // Describes a file that does not exist. The result of making the record is not checked,
    // because the error under test is the one from registering.
    FSSpec missing;
    std::string path = std::string(CORVANEL_TEST_BUNDLE_DIR) + "/Contents/Resources/missing.rsrc";
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &missing);
    EXPECT_EQ(RegisterIconRefFromResource('tSt3', 'TEMP', &missing, 3000, &icon), fnfErr);
    EXPECT_EQ(RegisterIconRefFromResource('tSt3', 'TEMP', nullptr, 3000, &icon), paramErr);
    // None of the failed attempts above may leave the pair behind in the registry.
    EXPECT_EQ(GetIconRef(0, 'tSt3', 'TEMP', &icon), noSuchIconErr);
    EXPECT_EQ(CurResFile(), before);
}

} // namespace
