// The UTF-8 check the contacts and the company block use, against GLib's, which they used
// before: the same verdict and the same count of characters on every text.
#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "devices/utf8_text.h"

namespace {

void expect_as_glib(const std::string& text) {
    const bool glib = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    ASSERT_EQ(qv::is_utf8(text), glib) << testing::PrintToString(text);
    if (glib) {
        ASSERT_EQ(qv::utf8_characters(text), static_cast<size_t>(g_utf8_strlen(text.c_str(), -1)));
    }
}

TEST(Utf8Text, AgreesWithGlibOnTheEdges) {
    const std::string cases[] = {
        "",
        "plain",
        "Müller & Söhne",
        "日本語",
        "\xF0\x9F\x93\xA6 parcel",
        std::string("a\0b", 3),  // NUL
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",  // overlong
        "\xC2\x80",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xEE\x80\x80",  // around the surrogates
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFF",
        "\x80",
        "\xBF",
        "\xC3",
        "\xE2\x82",
        "\xF0\x9F\x93",
        "caf\xC3",
        "\xC3(",
        "\xE2\x28\xA1",
    };
    for (const std::string& c : cases) expect_as_glib(c);
}

TEST(Utf8Text, AgreesWithGlibOnRandomBytes) {
    std::mt19937 random(25);
    // Bytes weighted toward the lead and continuation bytes, where the rules are.
    const unsigned char pool[] = {'a',  ' ',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFE, 0xFF};
    for (int i = 0; i < 200000; ++i) {
        std::string text(random() % 6, '\0');
        for (char& b : text) b = static_cast<char>(pool[random() % sizeof pool]);
        expect_as_glib(text);
    }
}

}  // namespace
