// The exit-code tables of README.md and docs/deployment.md against the
// program: every code a run can end with is documented once, in every form
// the tables give it, with the meaning, the deployment action and how far
// the device was written that the silent outcomes on the emulated Tavrin
// show. Also: the examples the deployment guide quotes are the files the
// checks run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/result_codes.h"
#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "platform/console/exit_status.h"

namespace tavrin {
namespace {

std::string ReadSource(const std::string& relativePath) {
    std::ifstream file(std::string(TAVRIN_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return Lower(text).find(Lower(part)) != std::string::npos;
}

// A markdown table: its rows by column name.
using TableRow = std::map<std::string, std::string>;

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {  // after the leading '|'
        if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The first table of the section headed `heading` ("## Exit codes") in
// `markdown`; empty when there is none.
std::vector<TableRow> SectionTable(const std::string& markdown, const std::string& heading) {
    std::istringstream lines(markdown);
    std::string line;
    bool inSection = false;
    std::vector<std::string> header;
    std::vector<TableRow> rows;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == heading;
            continue;
        }
        if (!inSection) continue;
        if (line.empty() || line[0] != '|') {
            if (!header.empty()) break;  // the table has ended
            continue;
        }
        const std::vector<std::string> cells = Cells(line);
        if (header.empty()) {
            header = cells;
        } else if (cells.empty() || cells[0].rfind("---", 0) != 0) {
            TableRow row;
            for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i)
                row[header[i]] = cells[i];
            rows.push_back(row);
        }
    }
    return rows;
}

// "0", "-1 (0xFFFFFFFF)", "0x80000001": the code the cell names; every
// number in it must name the same code.
bool ParseCode(const std::string& cell, std::int32_t* code, std::string* problem) {
    std::string spaced = cell;
    for (char& c : spaced)
        if (c == '(' || c == ')' || c == '`' || c == ',') c = ' ';
    std::istringstream words(spaced);
    std::string word;
    bool found = false;
    while (words >> word) {
        const bool hex = word.rfind("0x", 0) == 0 || word.rfind("0X", 0) == 0;
        char* end = nullptr;
        const std::int64_t value =
            hex ? static_cast<std::int64_t>(std::strtoull(word.c_str() + 2, &end, 16))
                : std::strtoll(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0') continue;  // not a number
        const auto asCode = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (found && asCode != *code) {
            *problem = "the cell \"" + cell + "\" names two different codes";
            return false;
        }
        *code = asCode;
        found = true;
    }
    return found;
}

std::string HexForm(std::int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// What the device was asked, in the words of the deployment table's
// "Written to the device" column.
const char* WrittenWords(TraceShape::Kind kind) {
    switch (kind) {
        case TraceShape::NoUpgrade:
            return "nothing";
        case TraceShape::StartRefused:
            return "before the start";
        case TraceShape::Aborted:
            return "during the chunks";
        case TraceShape::Completed:
            return "the whole image, completed";
        case TraceShape::CompletedNotBack:
            return "after";
        case TraceShape::CompletionFailed:
            return "at completion";
    }
    return "?";
}

// Every code the program can end with and what the documents must say of it.
struct DocumentedCode {
    std::int32_t code;
    const char* action;                   // the deployment table's action
    std::vector<const char*> words;       // each in the meaning, in both documents
    std::vector<const char*> silentRows;  // rows of SilentOutcomes() that end with it
};

const std::vector<DocumentedCode>& Documented() {
    static const std::vector<DocumentedCode> codes = {
        {ResultSuccess, "success", {"success"}, {"Upgraded"}},
        {ResultSameVersion, "success", {"already", "this firmware"}, {"SameVersion"}},
        {ResultDeviceNewer, "success", {"newer"}, {"DeviceNewer"}},
        // the same -1 ends a run that an exception stopped
        {ResultDriverNotLoaded, "failed", {"driver", "unexpected error"}, {"DriverNotBack"}},
        {ResultNoDevice, "not applicable", {"no device"}, {"NoDevice"}},
        {ResultUnsupportedDevice, "not applicable", {"product"}, {"UnsupportedProduct"}},
        {ResultMoreThanOneDevice, "not applicable", {"more than one", "not returned"}, {}},
        {ResultPlayerRunning, "retry", {"Lumivox"}, {"LumivoxRunning"}},
        {ResultWriteFailed,
         "failed",
         {"chunk", "aborted"},
         {"ChunkFailsAtTheDriver", "ChunkRejected", "FirstChunkFails"}},
        {ResultStartFailed, "failed", {"did not start"}, {"StartFails", "NeverReady"}},
        {ResultUpgradeFailed,
         "failed",
         {"complet", "started"},
         {"CompletionFails", "ImageMissing"}},
        {ResultUpgradeNotAllowed, "not applicable", {"not allowed", "not returned"}, {}},
    };
    return codes;
}

// The rows the end-to-end tests run (tests/silent_outcomes.tsv).
std::vector<SilentRow> SilentOutcomes() {
    std::vector<SilentRow> rows;
    for (const SilentRow& row : SilentRows())
        if (row.RunBy(SilentRunner::EndToEnd)) rows.push_back(row);
    return rows;
}

const SilentRow* FindRow(const std::vector<SilentRow>& rows, const std::string& name) {
    for (const SilentRow& row : rows)
        if (name == row.name) return &row;
    return nullptr;
}

// Runs `row` as the end-to-end tests do, on the legacy transport unless
// the row chooses its own; the code the program ended with.
std::int32_t RunSilent(const SilentRow& row) {
    const std::string scenario =
        row.bothTransports ? "transport=legacy;" + row.scenario : row.scenario;
    UiRig rig(scenario);
    if (row.missingImage) rig.resources->MissImage(ImageResource::Status::NotFound, 1814);
    const std::int32_t code = rig.RunApp({"/s"});
    ExpectTraceShape(rig.Requests(), row.trace);
    return code;
}

// The documented rows by code; a code documented twice fails.
std::map<std::int32_t, TableRow> RowsByCode(const std::vector<TableRow>& table,
                                            const std::string& codeColumn,
                                            const std::string& document) {
    std::map<std::int32_t, TableRow> byCode;
    for (const TableRow& row : table) {
        const auto cell = row.find(codeColumn);
        if (cell == row.end() || cell->second.empty()) continue;  // a Linux-only status
        std::int32_t code = 0;
        std::string problem;
        if (!ParseCode(cell->second, &code, &problem)) {
            ADD_FAILURE() << document << ": "
                          << (problem.empty() ? "no code in " + cell->second : problem);
            continue;
        }
        EXPECT_TRUE(byCode.emplace(code, row).second)
            << document << " documents " << HexForm(code) << " twice";
    }
    return byCode;
}

// Both documents list exactly the codes of Documented().
void ExpectSameCodes(const std::map<std::int32_t, TableRow>& byCode, const std::string& document) {
    for (const DocumentedCode& documented : Documented())
        EXPECT_EQ(byCode.count(documented.code), 1u)
            << document << " does not document " << HexForm(documented.code);
    for (const auto& [code, row] : byCode) {
        bool known = false;
        for (const DocumentedCode& documented : Documented()) known |= documented.code == code;
        EXPECT_TRUE(known) << document << " documents " << HexForm(code)
                           << ", which the program never returns";
    }
}

TEST(DocsExitCodes, EveryDocumentedOutcomeIsWhatTheProgramReturns) {
    const std::vector<SilentRow> rows = SilentOutcomes();
    // Every silent outcome is documented under its code...
    for (const SilentRow& row : rows) {
        bool documented = false;
        for (const DocumentedCode& code : Documented())
            for (const char* name : code.silentRows) documented |= std::string(name) == row.name;
        EXPECT_TRUE(documented) << "the silent outcome " << row.name << " has no documented code";
    }
    // ... and the program ends each with that code.
    for (const DocumentedCode& code : Documented()) {
        for (const char* name : code.silentRows) {
            const SilentRow* row = FindRow(rows, name);
            ASSERT_NE(row, nullptr) << name;
            EXPECT_EQ(row->exitCode, code.code) << name;
            EXPECT_EQ(RunSilent(*row), code.code) << name;
        }
    }
    EXPECT_EQ(ResultRunAborted, ResultDriverNotLoaded);  // documented as one code
}

TEST(DocsExitCodes, TheReadmeTableAgreesWithTheProgram) {
    const std::vector<TableRow> table = SectionTable(ReadSource("README.md"), "## Exit codes");
    ASSERT_FALSE(table.empty()) << "README.md has no table under \"## Exit codes\"";
    const std::map<std::int32_t, TableRow> byCode =
        RowsByCode(table, "Code (Windows)", "README.md");
    ExpectSameCodes(byCode, "README.md");
    for (const DocumentedCode& documented : Documented()) {
        const auto found = byCode.find(documented.code);
        if (found == byCode.end()) continue;
        const TableRow& row = found->second;
        const std::string where = "README.md, " + HexForm(documented.code);
        EXPECT_EQ(row.at("Linux status"), std::to_string(ExitStatusFromCode(documented.code)))
            << where;
        for (const char* word : documented.words)
            EXPECT_TRUE(Contains(row.at("Meaning"), word)) << where << ": no \"" << word << "\"";
    }
}

TEST(DocsExitCodes, TheDeploymentTableAgreesWithTheProgram) {
    const std::vector<TableRow> table =
        SectionTable(ReadSource("docs/deployment.md"), "## Exit codes");
    ASSERT_FALSE(table.empty()) << "docs/deployment.md has no table under \"## Exit codes\"";
    const std::map<std::int32_t, TableRow> byCode = RowsByCode(table, "Hex", "docs/deployment.md");
    ExpectSameCodes(byCode, "docs/deployment.md");
    const std::vector<SilentRow> rows = SilentOutcomes();
    for (const DocumentedCode& documented : Documented()) {
        const auto found = byCode.find(documented.code);
        if (found == byCode.end()) continue;
        const TableRow& row = found->second;
        const std::string where = "docs/deployment.md, " + HexForm(documented.code);
        EXPECT_EQ(row.at("Hex"), HexForm(documented.code)) << where;
        EXPECT_EQ(row.at("Unsigned"), std::to_string(static_cast<std::uint32_t>(documented.code)))
            << where;
        EXPECT_EQ(row.at("Signed"), std::to_string(documented.code)) << where;
        EXPECT_EQ(row.at("Deployment action"), documented.action) << where;
        for (const char* word : documented.words)
            EXPECT_TRUE(Contains(row.at("Meaning"), word)) << where << ": no \"" << word << "\"";
        // How far the device was written, as the runs of this code show it.
        for (const char* name : documented.silentRows) {
            const SilentRow* silent = FindRow(rows, name);
            ASSERT_NE(silent, nullptr) << name;
            EXPECT_TRUE(Contains(row.at("Written to the device"), WrittenWords(silent->trace.kind)))
                << where << ": " << name << " shows \"" << WrittenWords(silent->trace.kind) << "\"";
        }
    }
}

// The return-code lists for deployment consoles hold each code once, in the
// list of its deployment action.
TEST(DocsExitCodes, TheConsoleListsFollowTheDeploymentActions) {
    const std::vector<TableRow> table =
        SectionTable(ReadSource("docs/deployment.md"), "## Running it and reading the code");
    ASSERT_FALSE(table.empty()) << "docs/deployment.md has no console lists";
    std::map<std::int32_t, std::string> listOf;
    for (const TableRow& row : table) {
        std::string list = row.at("List");
        list = list.substr(0, list.find(" ("));
        if (list == "failure") list = "failed";
        std::string spaced = row.at("Codes (signed decimal)");
        for (char& c : spaced)
            if (c == ',') c = ' ';
        std::istringstream words(spaced);
        std::string word;
        while (words >> word) {
            char* end = nullptr;
            const long value = std::strtol(word.c_str(), &end, 10);
            if (end == word.c_str() || *end != '\0') continue;  // "and any code not listed"
            EXPECT_TRUE(listOf.emplace(static_cast<std::int32_t>(value), list).second)
                << value << " is in two lists";
        }
    }
    for (const DocumentedCode& documented : Documented()) {
        const auto found = listOf.find(documented.code);
        ASSERT_NE(found, listOf.end()) << documented.code << " is in no console list";
        EXPECT_EQ(found->second, documented.action) << documented.code;
    }
    EXPECT_EQ(listOf.size(), Documented().size());
}

// The code blocks that docs/deployment.md marks with
// "<!-- example: examples/<file> -->" hold that file, line for line.
TEST(DocsExitCodes, TheDeploymentGuideQuotesItsExampleFilesWhole) {
    const std::string guide = ReadSource("docs/deployment.md");
    const std::string marker = "<!-- example: ";
    std::size_t at = 0;
    int examples = 0;
    while ((at = guide.find(marker, at)) != std::string::npos) {
        const std::size_t nameEnd = guide.find(" -->", at);
        ASSERT_NE(nameEnd, std::string::npos);
        const std::string name = guide.substr(at + marker.size(), nameEnd - at - marker.size());
        const std::size_t open = guide.find("```", nameEnd);
        const std::size_t body = guide.find('\n', open) + 1;
        const std::size_t close = guide.find("\n```", body);
        ASSERT_NE(close, std::string::npos) << name;
        std::string file = ReadSource("docs/" + name);
        file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
        EXPECT_FALSE(file.empty()) << "docs/" << name << " is missing";
        EXPECT_EQ(guide.substr(body, close + 1 - body), file) << name;
        ++examples;
        at = close;
    }
    EXPECT_EQ(examples, 2);  // the cmd batch and the NSIS script
}

// The scripts' map (tools/exit-status.sh, read by tools/test and
// tools/product-cases) is the program's: every code the program has and a
// few it has not, to the status on Linux and back, and the status wine hands
// on, its low 8 bits.
TEST(DocsExitCodes, TheScriptsMapCodesAsTheProgramDoes) {
    const std::int32_t codes[] = {ResultSuccess,
                                  ResultSameVersion,
                                  ResultDeviceNewer,
                                  ResultNoDevice,
                                  ResultUnsupportedDevice,
                                  ResultMoreThanOneDevice,
                                  ResultPlayerRunning,
                                  ResultWriteFailed,
                                  ResultStartFailed,
                                  ResultUpgradeFailed,
                                  ResultUpgradeNotAllowed,
                                  ResultDriverNotLoaded,
                                  3,
                                  static_cast<std::int32_t>(0x80000000u),
                                  static_cast<std::int32_t>(0x80000009u),
                                  static_cast<std::int32_t>(0x80000101u),
                                  -2};
    std::string script = ". '" + std::string(TAVRIN_SOURCE_DIR) + "/tools/exit-status.sh'";
    for (const std::int32_t code : codes) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        script += std::string("; s=$(linux_status ") + hex + "); echo \"$s $(windows_code $s) $(wine_status " +
                  hex + ")\"";
    }
    std::string quoted = "'";
    for (const char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    FILE* const shell = popen(("bash -c " + quoted + "'").c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, shell) != nullptr) output += buffer;
    ASSERT_EQ(pclose(shell), 0) << output;

    std::istringstream lines(output);
    for (const std::int32_t code : codes) {
        int status = -1, wine = -1;
        std::string windows;
        ASSERT_TRUE(lines >> status >> windows >> wine) << output;
        EXPECT_EQ(status, ExitStatusFromCode(code)) << std::hex << code;
        char back[16];
        std::snprintf(back, sizeof back, "0x%08X",
                      status == 255 ? 0xFFFFFFFFu : static_cast<unsigned>(code));
        EXPECT_EQ(windows, back) << std::hex << code;
        EXPECT_EQ(wine, static_cast<int>(static_cast<std::uint32_t>(code) & 0xFFu)) << std::hex << code;
    }
}

// tools/product-cases runs its silent and progress cases from
// tests/silent_outcomes.tsv alone: a case written into the script by hand
// would drift from the table unseen.
TEST(DocsExitCodes, TheProductCasesComeFromTheTable) {
    const std::string script = ReadSource("tools/product-cases");
    ASSERT_NE(script.find("tests/silent_outcomes.tsv"), std::string::npos);
    std::size_t calls = 0;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string text = Trim(line);
        if (text.rfind("run_case ", 0) == 0) {
            ++calls;
            EXPECT_NE(text.find("\"$name\" \"$mode\" \"$scenario\""), std::string::npos)
                << "a case by hand: " << text;
        }
    }
    EXPECT_EQ(calls, 1u);  // the one in table_case
}

}  // namespace
}  // namespace tavrin
