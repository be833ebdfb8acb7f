// The module as the host finds it before any call: its PiPL, the chooser's
// dialog template, the version information and the export.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "module_under_test.h"
#include "resources/chooser_dialog.h"

namespace {

// Shares one loaded module among the tests of the suite, which look at it without calling its
// entry point. A failed load is reported by SetUp in each test, so the test bodies can use the
// handle unchecked.
class ModuleResources : public testing::Test {
protected:
    static LoadedModule *module;

    static void SetUpTestSuite() { module = new LoadedModule; }
    static void TearDownTestSuite()
    {
        // Releases the module, since a LoadedModule made by a later test reports an error while
        // this one is still loaded.
        delete module;
        module = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(module->handle) << module->error; }

    // The resource's bytes, or an empty block when it is missing.
    static std::vector<uint8_t> resource_bytes(LPCSTR type, int id, WORD language)
    {
        // Asks for one language exactly.
        HRSRC found = FindResourceExA(module->handle, type, MAKEINTRESOURCEA(id), language);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module->handle, found);
        const uint8_t *bytes = static_cast<const uint8_t *>(LockResource(loaded));
        if (!bytes)
            return {};
        // LockResource gives only a pointer, so the length comes from SizeofResource. The bytes
        // are copied, and the result stays valid after the module is unloaded.
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(module->handle, found));
    }
};

LoadedModule *ModuleResources::module = nullptr;

const WORD english_us = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// --- the PiPL, built here from its description ---

void put16(std::vector<uint8_t> *out, uint16_t value)
{
    // Low byte first whatever the compiler's own order: 0x1234 is stored as 34 12.
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void put32(std::vector<uint8_t> *out, uint32_t value)
{
    put16(out, (uint16_t)value);
    put16(out, (uint16_t)(value >> 16));
}

// A four-character code is the 32-bit number whose big-endian bytes spell
// it, stored little-endian like every other number: 'kind' lies as "dnik".
uint32_t code(const char (&text)[5])
{
    return (uint32_t)(uint8_t)text[0] << 24 | (uint32_t)(uint8_t)text[1] << 16 |
           (uint32_t)(uint8_t)text[2] << 8 | (uint8_t)text[3];
}

// Appends one property: two codes, a zero, the length of the data, the data itself and zeros up to
// the next multiple of four.
void put_property(std::vector<uint8_t> *out, const char (&key)[5], const std::vector<uint8_t> &data)
{
    put32(out, code("8BIM"));
    put32(out, code(key));
    put32(out, 0);
    put32(out, (uint32_t)data.size());
    out->insert(out->end(), data.begin(), data.end());
    // The outer % 4 turns a pad of 4 into none: 11 bytes of data get 1 zero, 2 bytes get 2, and 8
    // bytes get 0.
    out->insert(out->end(), (4 - data.size() % 4) % 4, 0);   // the length leaves the pad out
}

std::vector<uint8_t> number32(uint32_t value)
{
    std::vector<uint8_t> data;
    put32(&data, value);
    return data;
}

// The block is compared byte for byte, so the order of the properties matters as much as their
// contents.
std::vector<uint8_t> expected_pipl()
{
    std::vector<uint8_t> out;
    put16(&out, 1);
    put32(&out, 0);
    // The number of properties; it must agree with the put_property calls below.
    put32(&out, 7);
    put_property(&out, "kind", number32(code("8BIF")));
    put_property(&out, "vers", number32(0x00010000));
    // The cast wraps to 0xFFFFFF9C, stored as 9c ff ff ff.
    put_property(&out, "prty", number32((uint32_t)-100));
    // A length byte and then the letters, with no terminator: 7 must match the name's length.
    std::vector<uint8_t> name = {7, 'L', 'a', 'm', 'i', 'n', 'o', 'r'};
    put_property(&out, "name", name);
    const char entry[] = "PluginMain";
    // Unlike the name, this string keeps its terminating zero, because sizeof counts it: 11 bytes,
    // then one of padding.
    put_property(&out, "wx86", std::vector<uint8_t>(entry, entry + sizeof entry));
    // Both codes go into one property, whose data is therefore 8 bytes long.
    std::vector<uint8_t> extensions = number32(code("PSD "));
    put32(&extensions, code("PSB "));
    put_property(&out, "RdEx", extensions);
    put_property(&out, "fmtf", {0x24, 0x00});
    return out;
}

// Sixteen bytes to a line. A cell holds two digits, a space or line end, and the terminating zero,
// which fills its four characters.
std::string hex_dump(const std::vector<uint8_t> &bytes)
{
    std::string text;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); i++) {
        snprintf(cell, sizeof cell, i % 16 == 15 ? "%02x\n" : "%02x ", bytes[i]);
        text += cell;
    }
    return text;
}

TEST_F(ModuleResources, PiplIsByteForByteTheDescribedOne)
{
    // The host looks the type up by name, which Windows compares without case.
    HRSRC found = FindResourceA(module->handle, MAKEINTRESOURCEA(16000), "PiPL");
    ASSERT_TRUE(found) << "no PiPL 16000";
    std::vector<uint8_t> expected = expected_pipl();
    std::vector<uint8_t> actual = resource_bytes("PiPL", 16000, english_us);
    EXPECT_EQ(actual, expected) << "expected:\n" << hex_dump(expected) << "\nactual:\n" << hex_dump(actual);
}

// --- the dialog template ---

// A reader over a DLGTEMPLATE (not the extended form) and its items.
struct TemplateReader {
    // Only a reference, so the vector must outlive the reader.
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
    bool overrun = false;

    uint16_t word()
    {
        // A read past the end gives zero and leaves the position alone, and overrun stays set from
        // then on. The test can therefore read straight through and check the flag once at the
        // end.
        if (at + 2 > bytes.size()) {
            overrun = true;
            return 0;
        }
        uint16_t value = (uint16_t)(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    }
    uint32_t dword()
    {
        // Read in a statement of its own: within one expression the order of the two word calls
        // would not be fixed, and the halves could change places.
        uint32_t low = word();
        return low | (uint32_t)word() << 16;
    }
    int16_t coordinate() { return (int16_t)word(); }
    // A zero-terminated UTF-16 string, here always ASCII.
    std::string text()
    {
        std::string value;
        // The zero that word returns on an overrun also ends this loop, so an unterminated string
        // cannot run on.
        for (uint16_t c = word(); c != 0 && !overrun; c = word())
            value += c < 0x80 ? (char)c : '?';
        return value;
    }
    // A name or an ordinal (0xFFFF, then the number).
    std::string name_or_ordinal()
    {
        // Looks ahead without moving, as a first word other than 0xFFFF already belongs to the
        // text. An ordinal comes back as "#" and its decimal number, and a lone zero word as the
        // empty string.
        if (at + 2 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] == 0xFF) {
            word();
            return "#" + std::to_string(word());
        }
        return text();
    }
    // Rounds up to a multiple of four, counted from the start of the block: 5 becomes 8, and 8
    // stays 8.
    void align4() { at = (at + 3) & ~(size_t)3; }
};

struct ExpectedControl {
    int id;
    const char *window_class;
    const char *text;
    uint32_t style;
    int x, y, width, height;
};

// Turns each entry of CHOOSER_CONTROLS into one row of the table, so the expected controls and
// their order come from the shared header.
#define EXPECTED_CONTROL(id, window_class, text, style, x, y, width, height) \
    {id, window_class, text, style, x, y, width, height},
const ExpectedControl expected_controls[] = {CHOOSER_CONTROLS(EXPECTED_CONTROL)};

bool same_class(const std::string &a, const char *b)
{
    return _stricmp(a.c_str(), b) == 0;     // window classes are named without case
}

// Walks the template from front to back. Every read moves the position, so the checks must stay in
// the order of the template's fields, and none can be dropped without still reading its value.
TEST_F(ModuleResources, ChooserDialogIsThePlainTemplateOfTheSharedDescription)
{
    std::vector<uint8_t> bytes = resource_bytes(RT_DIALOG, CHOOSER_DIALOG_ID, english_us);
    ASSERT_FALSE(bytes.empty()) << "no English (US) dialog " << CHOOSER_DIALOG_ID;
    TemplateReader t{bytes};
    uint32_t style = t.dword();
    // An extended template starts with the words 1 and 0xFFFF, which puts 0xFFFF in the upper half
    // of this number. Its fields lie differently, so reading on would make no sense.
    ASSERT_NE(style & 0xFFFF0000u, 0xFFFF0000u) << "an extended dialog template";
    EXPECT_EQ(style, (uint32_t)CHOOSER_STYLE);
    // The literal pins the value too, so a change of the style in the shared header does not go
    // unnoticed.
    EXPECT_EQ(style, 0x80C000C0u);
    EXPECT_EQ(t.dword(), 0u) << "extended style";
    uint16_t items = t.word();
    EXPECT_EQ(t.coordinate(), CHOOSER_X);
    EXPECT_EQ(t.coordinate(), CHOOSER_Y);
    EXPECT_EQ(t.coordinate(), CHOOSER_WIDTH);
    EXPECT_EQ(t.coordinate(), CHOOSER_HEIGHT);
    EXPECT_EQ(t.name_or_ordinal(), "") << "menu";
    EXPECT_EQ(t.name_or_ordinal(), "") << "window class";
    EXPECT_EQ(t.text(), CHOOSER_CAPTION);
    // Size and face are present only because the style contains DS_SETFONT (0x40); without that
    // bit the items would follow the caption directly.
    EXPECT_EQ(t.word(), CHOOSER_FONT_SIZE);
    EXPECT_EQ(t.text(), CHOOSER_FONT);
    // Stops here on a different count, because the loop reads exactly one item for each expected
    // control.
    ASSERT_EQ(items, sizeof expected_controls / sizeof expected_controls[0]);

    for (const ExpectedControl &expected : expected_controls) {
        SCOPED_TRACE("control " + std::to_string(expected.id));
        // Items begin on 4-byte boundaries, while the strings before them may end on any even
        // offset.
        t.align4();
        EXPECT_EQ(t.dword(), expected.style);
        EXPECT_EQ(t.dword(), 0u) << "extended style";
        EXPECT_EQ(t.coordinate(), expected.x);
        EXPECT_EQ(t.coordinate(), expected.y);
        EXPECT_EQ(t.coordinate(), expected.width);
        EXPECT_EQ(t.coordinate(), expected.height);
        EXPECT_EQ(t.word(), expected.id);
        std::string window_class = t.name_or_ordinal();
        EXPECT_TRUE(same_class(window_class, expected.window_class))
            << window_class << " is not " << expected.window_class;
        EXPECT_EQ(t.name_or_ordinal(), expected.text);
        EXPECT_EQ(t.word(), 0u) << "creation data";
    }
    EXPECT_FALSE(t.overrun);
    // Needed beside overrun, since align4 moves the position without checking it against the end.
    EXPECT_LE(t.at, bytes.size());
}

// --- the version information ---

class VersionInformation : public testing::Test {
protected:
    // The pointers that query hands out lead into this block, so it must not be resized while they
    // are in use.
    std::vector<char> block;

    void SetUp() override
    {
        DWORD ignored = 0;
        // Read from the file by its path, so these tests need no loaded module.
        DWORD size = GetFileVersionInfoSizeA(test_paths.module.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version information";
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(test_paths.module.c_str(), 0, size, block.data()));
    }

    bool query(const char *path, void **value, UINT *length)
    {
        return VerQueryValueA(block.data(), path, value, length) && *value;
    }

    std::string string_value(const char *name)
    {
        // The key is language 0x0409 and code page 0 in hexadecimal. It is named directly, not
        // built from the Translation entry, whose expected pair 0x0809 and 0x04B0 spells a
        // different key.
        std::string path = std::string("\\StringFileInfo\\04090000\\") + name;
        void *value = nullptr;
        UINT length = 0;
        if (!query(path.c_str(), &value, &length))
            return "<missing>";
        return static_cast<const char *>(value);
    }
};

TEST_F(VersionInformation, NumbersFlagsAndTranslation)
{
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query("\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // 0.1.96.3
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);
    // Each half packs two numbers of 16 bits: 96 is 0x60, so 96 and 3 give 0x00600003.
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00600003u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00600003u);
    // Only flags whose bit is set in the mask are valid, so the others are cleared before
    // comparing.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, (DWORD)VS_FF_PRERELEASE);
    EXPECT_EQ(fixed->dwFileOS, (DWORD)VOS__WINDOWS32);
    EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_DLL);

    ASSERT_TRUE(query("\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are exactly one pair of language and code page, the two words read below.
    ASSERT_EQ(length, 4u);
    const WORD *translation = static_cast<const WORD *>(value);
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST_F(VersionInformation, StringTable)
{
    const struct {
        const char *name, *value;
    } fixed[] = {
        {"FileVersion", "0.1b3"},
        {"ProductVersion", "0.1b3"},
        {"FileDescription", "Laminor for Photoshop(R)"},
        {"InternalName", "Laminor"},
        {"OriginalFilename", "Laminor.8bi"},
        {"ProductName", "Laminor"},
    };
    for (const auto &entry : fixed)
        EXPECT_EQ(string_value(entry.name), entry.value) << entry.name;

    // Our own wording; the notices name the project's authors as a group.
    for (const char *name : {"Comments", "CompanyName", "LegalCopyright", "License"}) {
        std::string text = string_value(name);
        EXPECT_NE(text, "<missing>") << name;
        EXPECT_FALSE(text.empty()) << name;
    }
    EXPECT_NE(string_value("CompanyName").find("Laminor authors"), std::string::npos);
    EXPECT_NE(string_value("LegalCopyright").find("the Laminor authors"), std::string::npos);
    EXPECT_NE(string_value("Comments").find("https://"), std::string::npos) << "a contact address";
}

// A 32-bit stdcall function is decorated with an underscore and the size of its arguments, here
// four of 4 bytes, hence 16. A host asking for the plain name would not find a decorated one.
TEST_F(ModuleResources, ExportsPluginMainUnderItsPlainName)
{
    EXPECT_TRUE(GetProcAddress(module->handle, "PluginMain"));
    EXPECT_FALSE(GetProcAddress(module->handle, "_PluginMain"));
    EXPECT_FALSE(GetProcAddress(module->handle, "PluginMain@16"));
}

} // namespace
