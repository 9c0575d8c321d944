// The resources linked into this test executable from the product's resource
// script, read back with the Win32 calls the program uses. Templates are
// parsed byte by byte, so a resource compiler's defaults cannot slip a style
// or a size past the tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/win32_resources.h"
#include "support/program_resources.h"

namespace tavrin {

// Compares the resources linked into the running executable with literal expected values.
// ResourceBytes fetches a raw block by type and name; for dialogs, ParseDialog walks that block
// with a TemplateReader and fills a Dialog, which the parameterised test compares field by field
// with its row in kDialogs. The version tests load the record from the executable's own path in
// SetUp and query it there, and the remaining tests cover the manifest, icons, image, languages,
// texts and the executable's base name. MakeProgramResources hands its caller the Win32
// implementation as a Resources object that the caller owns.
std::unique_ptr<Resources> MakeProgramResources() {
    return std::make_unique<Win32Resources>();
}

namespace {

// The sublanguage sits above the low ten bits: 0x09 | 0x01 << 10 is 0x0409, the same language the
// version record's translation must name.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The bytes of resource (type, name), or empty when it is missing.
std::vector<std::uint8_t> ResourceBytes(LPCSTR type, LPCSTR name) {
    // A null module means the file the process was started from, here the test executable.
    HRSRC found = FindResourceA(nullptr, name, type);
    if (found == nullptr) return {};
    DWORD size = SizeofResource(nullptr, found);
    const void* bytes = LockResource(LoadResource(nullptr, found));
    if (bytes == nullptr) return {};
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    // LockResource gives a pointer into the loaded module, which needs no release. The copy
    // carries the size along with the bytes.
    return std::vector<std::uint8_t>(begin, begin + size);
}

std::string ModulePath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// --- dialog templates ---------------------------------------------------

// Reads a DLGTEMPLATE / DLGTEMPLATEEX; every read is bounds-checked and a
// short template marks the reader failed instead of reading past its end.
class TemplateReader {
  public:
    // Only a reference is kept, so the byte vector must outlive the reader.
    explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }

    std::uint32_t Read(std::size_t width) {
        // A read that would pass the end returns 0 and leaves the position alone. The failed mark
        // is never cleared, so a caller can make a run of reads and check once at the end.
        if (pos_ + width > bytes_.size()) {
            failed_ = true;
            return 0;
        }
        std::uint32_t value = 0;
        // Puts the value together from the low byte up: 34 12 read with width 2 gives 0x1234.
        for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(bytes_[pos_ + i]) << 8 * i;
        pos_ += width;
        return value;
    }
    // The cast restores the sign: FF FF reads as -1, not 65535.
    int ReadShort() { return std::int16_t(Read(2)); }

    // sz_Or_Ord: 0xFFFF then an ordinal ("#n"), or a zero-ended UTF-16
    // string (ASCII is all these templates hold).
    std::string ReadNameOrOrdinal() {
        // The first unit decides the form and is already consumed, so the text loop starts with
        // it. FF FF 80 00 gives "#128", and a first unit of 0 gives an empty string. A failed read
        // also returns 0 and so ends the text.
        std::uint32_t first = Read(2);
        if (first == 0xFFFF) return "#" + std::to_string(Read(2));
        std::string text;
        for (std::uint32_t c = first; c != 0 && !failed_; c = Read(2)) text += char(c);
        return text;
    }

    // Rounds up to a multiple of 4 counted from the template's start: 5 becomes 8, and 8 stays 8.
    // The result may lie past the end, which the next Read catches.
    void AlignToDword() { pos_ = (pos_ + 3) & ~std::size_t(3); }

  private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Used for both parsed and expected controls. The rows in kDialogs fill it by position, so a
// reordered or inserted field shifts their values.
struct Control {
    int id;
    std::string className;  // predefined classes by name, lower case
    std::string text;       // "#n" for an ordinal
    int x, y, cx, cy;
    std::uint32_t style;
    std::uint32_t exStyle;
};

// Filled by ParseDialog and, by position, by the rows in kDialogs; the field order here must match
// those rows.
struct Dialog {
    bool extended;
    std::uint32_t style;
    std::uint32_t exStyle;
    int x, y, cx, cy;
    std::string menu, className, caption;
    int pointSize;
    std::string fontName;
    int weight, italic, charset;  // extended templates only; 0 otherwise
    std::vector<Control> controls;
};

// Changes A to Z only, so the result does not depend on the locale.
std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Templates store the predefined classes as ordinals and other classes, such as the progress bar,
// as text. An ordinal not listed here stays "#n" and so fails the comparison with a class name.
std::string ClassName(const std::string& raw) {
    if (raw == "#128") return "button";
    if (raw == "#129") return "edit";
    if (raw == "#130") return "static";
    return LowerCase(raw);  // window class names compare without case
}

// Returns false when the template ends early; the dialog is then only partly meaningful, so
// callers must check the result before they use it.
bool ParseDialog(const std::vector<std::uint8_t>& bytes, Dialog* d) {
    TemplateReader r(bytes);
    // An extended template starts with the words 1 and 0xFFFF, where a plain one holds its style.
    d->extended =
        bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    unsigned count;
    if (d->extended) {
        r.Read(4);  // version and signature
        r.Read(4);  // help id
        // The two formats store the styles in opposite orders: extended style first here, style
        // first in a plain template. The controls below differ in the same way.
        d->exStyle = r.Read(4);
        d->style = r.Read(4);
    } else {
        d->style = r.Read(4);
        d->exStyle = r.Read(4);
    }
    count = r.Read(2);
    // The comma operator runs these reads from left to right, which keeps them in file order.
    d->x = r.ReadShort(), d->y = r.ReadShort(), d->cx = r.ReadShort(), d->cy = r.ReadShort();
    d->menu = r.ReadNameOrOrdinal();
    d->className = r.ReadNameOrOrdinal();
    d->caption = r.ReadNameOrOrdinal();
    // Cleared first, because a plain template never sets the last three and one without DS_SETFONT
    // sets none of them. The table expects 0 there.
    d->pointSize = d->weight = d->italic = d->charset = 0;
    // The font block exists only when this style bit is set. Reading it regardless would consume
    // the start of the first control.
    if (d->style & DS_SETFONT) {
        d->pointSize = r.Read(2);
        if (d->extended) {
            d->weight = r.Read(2);
            d->italic = r.Read(1);
            d->charset = r.Read(1);
        }
        d->fontName = r.ReadNameOrOrdinal();
    }
    // The failed check stops a short template with a large count from adding thousands of empty
    // controls.
    for (unsigned i = 0; i < count && !r.failed(); ++i) {
        // Each control starts on a 4-byte boundary, but the strings before it can end on any even
        // offset.
        r.AlignToDword();
        Control c;
        if (d->extended) {
            r.Read(4);  // help id
            c.exStyle = r.Read(4);
            c.style = r.Read(4);
        } else {
            c.style = r.Read(4);
            c.exStyle = r.Read(4);
        }
        c.x = r.ReadShort(), c.y = r.ReadShort(), c.cx = r.ReadShort(), c.cy = r.ReadShort();
        // Extended templates hold a 4-byte id and plain ones a 2-byte id. Sign extension turns the
        // plain 0xFFFF into -1, the id of the static controls in the About row.
        c.id = d->extended ? int(r.Read(4)) : std::int16_t(r.Read(2));
        c.className = ClassName(r.ReadNameOrOrdinal());
        c.text = r.ReadNameOrOrdinal();
        r.Read(r.Read(2));  // creation data
        d->controls.push_back(c);
    }
    return !r.failed();
}

struct DialogCase {
    const char* name;
    int templateId;
    Dialog expected;
};

// Styles are complete masks, so a bit added by the resource compiler fails the test. Controls
// stand in template order, which is also the tab order, because they are compared by index. In the
// About row the "#128" is the icon control's text, an ordinal naming the icon to show, and not the
// button class that ClassName maps from the same number.
const DialogCase kDialogs[] = {
    {"About",
     100,
     {false,
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
      0,
      0,
      0,
      233,
      47,
      "",
      "",
      "About Tavrin Firmware Upgrade",
      8,
      "MS Sans Serif",
      0,
      0,
      0,
      {
          {-1, "static", "#128", 7, 7, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0},
          {-1, "static", "Tavrin Firmware Upgrade Version 1.00", 40, 10, 142, 12,
           WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0},
          {-1, "static", "Copyright (C) 2013 Korvane", 41, 25, 152, 8,
           WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0},
          {IDOK, "button", "OK", 194, 7, 32, 14,
           WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      }}},
    {"Main",
     102,
     {true,
      WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
      WS_EX_APPWINDOW,
      0,
      0,
      281,
      74,
      "",
      "",
      "Tavrin USB Device Firmware Upgrade",
      8,
      "MS Sans Serif",
      0,
      0,
      DEFAULT_CHARSET,
      {
          {IDOK, "button", "Upgrade", 224, 6, 50, 14,
           WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
          {IDCANCEL, "button", "Close", 224, 25, 50, 14,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
          {1000, "static",
           "This program will upgrade the firmware of your Korvane Tavrin USB Device. Press "
           "Upgrade to begin.",
           7, 22, 209, 29, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0},
          {1001, "msctls_progress32", "Progress1", 7, 56, 208, 11,
           WS_CHILD | WS_VISIBLE | WS_BORDER, 0},
          {1003, "edit", "", 7, 6, 206, 12,
           WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, 0},
      }}},
    {"ProgressStrip",
     135,
     {false,
      WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
      0,
      0,
      0,
      250,
      11,
      "",
      "",
      "",
      8,
      "MS Sans Serif",
      0,
      0,
      0,
      {
          {1001, "msctls_progress32", "Progress1", 0, 0, 250, 11, WS_CHILD | WS_VISIBLE | WS_BORDER,
           0},
      }}},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of DialogCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

class ResourcesWin32DialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ResourcesWin32DialogTest, TemplateIsExactlyAsDesigned) {
    const DialogCase& c = GetParam();
    std::vector<std::uint8_t> bytes = ResourceBytes(RT_DIALOG, MAKEINTRESOURCEA(c.templateId));
    ASSERT_FALSE(bytes.empty()) << "dialog " << c.templateId << " missing";
    Dialog d;
    ASSERT_TRUE(ParseDialog(bytes, &d)) << "dialog " << c.templateId << " is cut short";

    const Dialog& e = c.expected;
    EXPECT_EQ(d.extended, e.extended);
    EXPECT_EQ(d.style, e.style) << std::hex << d.style;
    EXPECT_EQ(d.exStyle, e.exStyle) << std::hex << d.exStyle;
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy}));
    EXPECT_EQ(d.menu, e.menu);
    EXPECT_EQ(d.className, e.className);
    EXPECT_EQ(d.caption, e.caption);
    EXPECT_EQ(d.pointSize, e.pointSize);
    EXPECT_EQ(d.fontName, e.fontName);
    EXPECT_EQ(d.weight, e.weight);
    EXPECT_EQ(d.italic, e.italic);
    EXPECT_EQ(d.charset, e.charset);

    // An assertion, not an expectation, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(d.controls.size(), e.controls.size());
    for (std::size_t i = 0; i < e.controls.size(); ++i) {
        const Control& got = d.controls[i];
        const Control& want = e.controls[i];
        // Adds the control's index and expected text to each failure in this pass, as the checks
        // below do not say which control they concern.
        SCOPED_TRACE("control " + std::to_string(i) + " (" + want.text + ")");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}),
                  (std::vector<int>{want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(got.style, want.style) << std::hex << got.style;
        EXPECT_EQ(got.exStyle, want.exStyle);
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, ResourcesWin32DialogTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             // The name becomes part of the test's name, so rows in kDialogs need
                             // unique names made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// --- version record -------------------------------------------------------

class ResourcesWin32VersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ModulePath();
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version record, error " << GetLastError();
        // VerQueryValueA returns pointers into this buffer, so it must be neither resized nor
        // freed while a test uses them.
        record_.assign(size, 0);
        ASSERT_TRUE(GetFileVersionInfoA(path_.c_str(), 0, size, record_.data()));
    }

    std::string QueryString(const std::string& key) {
        // The block name joins the language 0x0409 and the code page 0x04B0 (1200, Unicode), the
        // pair that the translation test checks.
        std::string block = "\\StringFileInfo\\040904b0\\" + key;
        char* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(record_.data(), block.c_str(), reinterpret_cast<void**>(&value),
                            &length) ||
            value == nullptr)
            return "<missing>";
        // The reported length can include the closing zero. strnlen drops it and never looks
        // beyond that length.
        return std::string(value, strnlen(value, length));
    }

    std::string path_;
    std::vector<std::uint8_t> record_;
};

TEST_F(ResourcesWin32VersionTest, FixedPartStartsFortyBytesInAndDescribesAnApp) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(record_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // The fixed part follows three 2-byte header fields and the key VS_VERSION_INFO in UTF-16 with
    // its zero: 6 + 32 = 38, padded to a 4-byte boundary at 40.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(fixed) - record_.data(), 40);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    // Each half is one part of the version: 0x1B59 is 7001 and 0x7834 is 30772, which matches the
    // FileVersion text 1.0.7001.30772.
    EXPECT_EQ(fixed->dwFileVersionLS, 0x1B597834u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x1B597834u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_F(ResourcesWin32VersionTest, StringBlockHoldsTheProductTexts) {
    struct Entry {
        const char* key;
        const char* value;
    };
    // The ProductVersion text differs from the fixed product version: its part 131025 exceeds
    // 65535, the most a 16-bit field can hold.
    const Entry entries[] = {
        {"CompanyName", "Korvane"},
        {"FileDescription", "Korvane Device Firmware Upgrade Application"},
        {"FileVersion", "1.0.7001.30772"},
        {"InternalName", "TavrinUpgrade"},
        {"LegalCopyright", "Copyright (C) 2013 Korvane"},
        {"OriginalFilename", "TavrinUpgrade.EXE"},
        {"ProductName", "Korvane Device Firmware Upgrade Application"},
        {"ProductVersion", "1.0.131025.150139"},
    };
    for (const Entry& entry : entries) EXPECT_EQ(QueryString(entry.key), entry.value) << entry.key;
}

TEST_F(ResourcesWin32VersionTest, TranslationIsUsEnglishUnicode) {
    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(record_.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of language and code page, so no second translation is
    // listed.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

// --- manifest, icon, image, language -------------------------------------

TEST(ResourcesWin32Test, ManifestIsTheEmptyAssembly) {
    // Type 24 is RT_MANIFEST, and id 1 is where Windows looks for an executable's process
    // manifest.
    std::vector<std::uint8_t> bytes = ResourceBytes(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    const char expected[] =
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
        "</assembly>";
    // The first line has 73 characters, its line end 2 and the closing tag 11, 86 in all, which
    // leaves no room for a byte order mark or a final line end.
    ASSERT_EQ(bytes.size(), 86u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(ResourcesWin32Test, IconGroupHoldsTwo32PixelImagesIn16And256Colours) {
    std::vector<std::uint8_t> group = ResourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEA(133));
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
    ASSERT_EQ(group.size(), 6u + 2 * 14u);
    EXPECT_EQ(group[2], 1);
    EXPECT_EQ(group[4], 2);
    std::vector<int> bitCounts;
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* entry = group.data() + 6 + 14 * i;
        EXPECT_EQ(entry[0], 32);  // width
        EXPECT_EQ(entry[1], 32);  // height
        // Bits per pixel, low byte first: 4 gives 16 colours and 8 gives 256.
        bitCounts.push_back(entry[6] | entry[7] << 8);
        // An entry only names its image. The pixels lie in a separate RT_ICON resource, which
        // could be missing although the group is intact.
        int iconId = entry[12] | entry[13] << 8;
        EXPECT_FALSE(ResourceBytes(RT_ICON, MAKEINTRESOURCEA(iconId)).empty()) << iconId;
    }
    EXPECT_EQ(bitCounts, (std::vector<int>{4, 8}));
    EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(133)), nullptr);
}

TEST(ResourcesWin32Test, ImageIsNamedRcdataReadBackWhole) {
    // The image is found by a text name, not by a number as the dialogs and icons are.
    HRSRC found = FindResourceA(nullptr, "RC_HDIMAGE", RT_RCDATA);
    ASSERT_NE(found, nullptr) << GetLastError();
    EXPECT_EQ(SizeofResource(nullptr, found), 165160u);
    ImageResource image = Win32Resources().FindImage();
    ASSERT_EQ(image.status, ImageResource::Status::Loaded);
    // This compares addresses, not contents: FindImage must hand out the module's own resource
    // memory. The Win32Resources object above is already destroyed, so the pointer must not depend
    // on it.
    EXPECT_EQ(image.bytes, LockResource(LoadResource(nullptr, found)));
}

// The last parameter carries the address of the caller's vector through the enumeration. Returning
// TRUE asks for the next item.
BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR out) {
    reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
    return TRUE;
}

// The middle of three nested steps, from types to names to languages. It passes the vector's
// address on and returns TRUE whatever the inner call reports, so later names are still visited.
BOOL CALLBACK CollectNameLanguages(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR out) {
    EnumResourceLanguagesA(module, type, name, CollectLanguage, out);
    return TRUE;
}

BOOL CALLBACK CollectTypeLanguages(HMODULE module, LPSTR type, LONG_PTR out) {
    EnumResourceNamesA(module, type, CollectNameLanguages, out);
    return TRUE;
}

TEST(ResourcesWin32Test, EveryResourceIsUsEnglish) {
    std::vector<WORD> languages;
    ASSERT_TRUE(EnumResourceTypesA(nullptr, CollectTypeLanguages, LONG_PTR(&languages)));
    // Without this check an enumeration that found nothing would pass, since the loop would have
    // nothing to compare.
    ASSERT_FALSE(languages.empty());
    for (WORD language : languages) EXPECT_EQ(language, kEnglishUs);
}

TEST(ResourcesWin32Test, UnknownTextLeavesTheBufferEmpty) {
    char buffer[64] = "untouched";
    // Id 112 must have no string in the linked resources; giving it one makes both checks fail.
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 112, buffer, sizeof buffer), 0);
    EXPECT_EQ(Win32Resources().LoadText(112), "");
}

TEST(ResourcesWin32Test, ApplicationNameIsTheExecutableBaseName) {
    // The expected text is the test executable's own file name, so renaming that build target
    // means changing it here.
    EXPECT_EQ(Win32Resources().ApplicationName(), "tavrin_tests");
}

TEST(ResourcesWin32Test, ExecutableBaseNameDropsDirectoryAndExtension) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Only the last dot after the last separator starts the extension: dir.with.dots does not
    // shorten prog, and setup.v2.exe loses only .exe. A slash and a drive's colon separate as a
    // backslash does, and an empty path gives an empty name.
    const Case cases[] = {
        {"C:\\Program Files\\Korvane\\TavrinUpgrade.exe", "TavrinUpgrade"},
        {"TavrinUpgrade.EXE", "TavrinUpgrade"},
        {"C:\\dir.with.dots\\prog", "prog"},
        {"C:\\dir\\setup.v2.exe", "setup.v2"},
        {"D:prog.exe", "prog"},
        {"\\\\?\\C:\\x/y.exe", "y"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExecutableBaseName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace tavrin
