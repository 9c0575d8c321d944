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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/silent_outcomes.h"
#include "core/ui_fixture.h"
#include "platform/console/exit_status.h"
#include "platform/result_codes.h"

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

// What the documents must say of each code of the result-code table
// (platform/result_codes.h), beside what the table itself gives: its forms,
// its Linux status, and "not returned" for a code no silent run ends with.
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
        {ResultNoDevice, "not applicable", {"no device"}, {"NoDevice", "InfoUnansweredAvstream"}},
        {ResultUnsupportedDevice,
         "not applicable",
         {"product"},
         {"UnsupportedProduct", "InfoUnansweredLegacy"}},
        {ResultMoreThanOneDevice, "not applicable", {"more than one"}, {}},
        {ResultPlayerRunning, "retry", {"Lumivox"}, {"LumivoxRunning"}},
        {ResultWriteFailed,
         "failed",
         {"chunk", "aborted"},
         {"ChunkFailsAtTheDriver", "ChunkRejected", "FirstChunkFails"}},
        {ResultStartFailed, "failed", {"did not start"}, {"StartFails", "NeverReady"}},
        {ResultUpgradeFailed,
         "failed",
         {"complet", "started"},
         {"CompletionFails", "ImageMissing", "ImageDamaged"}},
        {ResultUpgradeNotAllowed, "not applicable", {"not allowed"}, {}},
    };
    return codes;
}

// The row of `code` in the result-code table; every documented code has one.
const ResultCodeRow& TableRowOf(std::int32_t code) {
    static const ResultCodeRow none{0, "(no row)", -1, false};
    const ResultCodeRow* row = FindResultCode(code);
    return row != nullptr ? *row : none;
}

// A meaning says "not returned" exactly for a code no silent run ends with.
void ExpectReturnedAsTheTableSays(const std::string& meaning, std::int32_t code,
                                  const std::string& where) {
    EXPECT_EQ(Contains(meaning, "not returned"), !TableRowOf(code).endsSilentRuns)
        << where << ": " << meaning;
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
    if (row.damagedImage) rig.resources->DamageImage();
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

// The documents' expectations cover the result-code table, row for row; a
// silent run ends with a code exactly when the table says it can.
TEST(DocsExitCodes, EveryCodeOfTheTableIsDocumented) {
    ASSERT_EQ(Documented().size(), std::size(kResultCodes));
    for (std::size_t i = 0; i < Documented().size(); ++i) {
        EXPECT_EQ(Documented()[i].code, kResultCodes[i].code) << kResultCodes[i].name;
        EXPECT_EQ(Documented()[i].silentRows.empty(), !kResultCodes[i].endsSilentRuns)
            << kResultCodes[i].name;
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
        EXPECT_EQ(row.at("Linux status"), std::to_string(TableRowOf(documented.code).linuxStatus))
            << where;
        for (const char* word : documented.words)
            EXPECT_TRUE(Contains(row.at("Meaning"), word)) << where << ": no \"" << word << "\"";
        ExpectReturnedAsTheTableSays(row.at("Meaning"), documented.code, where);
    }
    // The rows without a Windows code: the programs' own statuses, each once.
    std::vector<int> own;
    for (const TableRow& row : table)
        if (row.at("Code (Windows)").empty())
            own.push_back(std::atoi(row.at("Linux status").c_str()));
    EXPECT_EQ(own, std::vector<int>(std::begin(kOwnStatuses), std::end(kOwnStatuses)));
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
        ExpectReturnedAsTheTableSays(row.at("Meaning"), documented.code, where);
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
    EXPECT_EQ(examples, 5);  // the three batch files, the NSIS script, the WiX source
}

// A device that does not answer the request for its product and version
// ends differently by transport: on the legacy driver it is a device that
// is not accepted; on the kernel-streaming driver that request is the
// discovery's probe, so the filter is passed over and no device is found.
// The guide's row of the code each run ends with says so, naming its driver,
// and no other row claims that driver's unanswered request.
TEST(DocsExitCodes, TheDeploymentTableSaysWhereAnUnansweredRequestEndsOnEachDriver) {
    const std::vector<TableRow> table =
        SectionTable(ReadSource("docs/deployment.md"), "## Exit codes");
    const std::map<std::int32_t, TableRow> byCode = RowsByCode(table, "Hex", "docs/deployment.md");
    const std::vector<SilentRow> rows = SilentOutcomes();
    struct Transport {
        const char* row;
        const char* driver;
    };
    const Transport transports[] = {{"InfoUnansweredLegacy", "legacy driver"},
                                    {"InfoUnansweredAvstream", "kernel-streaming driver"}};
    for (const Transport& transport : transports) {
        const SilentRow* row = FindRow(rows, transport.row);
        ASSERT_NE(row, nullptr) << transport.row;
        const std::int32_t code = RunSilent(*row);
        EXPECT_EQ(code, row->exitCode) << transport.row;
        for (const auto& [documented, columns] : byCode) {
            const std::string& meaning = columns.at("Meaning");
            const bool says = Contains(meaning, "did not answer") && Contains(meaning, transport.driver);
            EXPECT_EQ(says, documented == code)
                << "docs/deployment.md, " << HexForm(documented) << ": a device on the "
                << transport.driver << " that did not answer ends with " << HexForm(code);
        }
    }
}

// What each example does with a code: its class in the example's own words.
// "" when the example does not name the code (it falls through to failed).
using ExampleClasses = std::map<std::int32_t, std::string>;

// Lines of `text` that start with `before` (after indentation), each giving
// the number that follows and the rest of the line after `after`.
std::vector<std::pair<std::int32_t, std::string>> CodeLines(const std::string& text,
                                                            const std::string& before,
                                                            const std::string& after) {
    std::vector<std::pair<std::int32_t, std::string>> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        if (line.rfind(before, 0) != 0) continue;
        const std::size_t end = line.find(after, before.size());
        if (end == std::string::npos) continue;
        const std::string number = line.substr(before.size(), end - before.size());
        found.emplace_back(static_cast<std::int32_t>(std::strtoll(number.c_str(), nullptr, 10)),
                           Trim(line.substr(end + after.size())));
    }
    return found;
}

// Every example that sorts the codes sorts each as the table's deployment
// action says: deploy.cmd in the words it prints, installer.nsi by the label
// it jumps to (the rest fall through to "failed"), deploy-msi.cmd by the
// codes it turns into 0, which are success and not applicable alone.
TEST(DocsExitCodes, TheExamplesSortEveryCodeAsTheTableDoes) {
    ExampleClasses cmd, nsis, msi;
    for (const auto& [code, rest] :
         CodeLines(ReadSource("docs/examples/deploy.cmd"), "if \"%CODE%\"==\"", "\" set \"RESULT=")) {
        std::string words = rest.substr(0, rest.find(':'));
        if (words == "retry later") words = "retry";
        EXPECT_TRUE(cmd.emplace(code, words).second) << "deploy.cmd sorts " << code << " twice";
    }
    for (const auto& [code, rest] :
         CodeLines(ReadSource("docs/examples/installer.nsi"), "StrCmp $0 \"", "\" ")) {
        std::string label = rest.substr(0, rest.find_first_of(" ;"));
        if (label.empty() || !std::isalpha(static_cast<unsigned char>(label[0])))
            continue;  // a jump by offset: the -1 it turns into -2
        for (char& c : label)
            if (c == '_') c = ' ';
        EXPECT_TRUE(nsis.emplace(code, label).second) << "installer.nsi sorts " << code << " twice";
    }
    for (const auto& [code, rest] : CodeLines(ReadSource("docs/examples/deploy-msi.cmd"),
                                              "if \"%CODE%\"==\"", "\" set \"CODE=")) {
        EXPECT_EQ(rest, "0\"") << "deploy-msi.cmd turns " << code << " into something but 0";
        EXPECT_TRUE(msi.emplace(code, "0").second) << "deploy-msi.cmd sorts " << code << " twice";
    }
    for (const DocumentedCode& documented : Documented()) {
        const std::int32_t code = documented.code;
        const std::string action = documented.action;
        const auto in = [code](const ExampleClasses& classes) {
            const auto found = classes.find(code);
            return found == classes.end() ? std::string() : found->second;
        };
        EXPECT_EQ(in(cmd), action) << "deploy.cmd, " << code;
        EXPECT_EQ(in(nsis), action == "failed" ? "" : action) << "installer.nsi, " << code;
        const bool zero = action == "success" || action == "not applicable";
        EXPECT_EQ(in(msi), zero && code != ResultSuccess ? "0" : "") << "deploy-msi.cmd, " << code;
    }
    EXPECT_EQ(cmd.size(), Documented().size()) << "deploy.cmd sorts a code the program never returns";
}

// The introduction of the exit-code table names each tool under the form
// it shows a code in, as the tool's own section below says.
TEST(DocsExitCodes, TheDeploymentGuideNamesEachToolUnderItsForm) {
    const std::string guide = ReadSource("docs/deployment.md");
    const std::size_t section = guide.find("## Exit codes");
    ASSERT_NE(section, std::string::npos);
    std::string intro = guide.substr(section, guide.find("\n|", section) - section);
    std::replace(intro.begin(), intro.end(), '\n', ' ');
    // The parenthesised list after each form's name.
    const auto listOf = [&intro](const std::string& form) {
        const std::size_t at = intro.find(" " + form + " (");
        if (at == std::string::npos) return std::string();
        const std::size_t open = at + form.size() + 2;
        return intro.substr(open, intro.find(')', open) - open);
    };
    const std::string unsignedTools = listOf("unsigned decimal");
    const std::string signedTools = listOf("signed decimal");
    ASSERT_FALSE(unsignedTools.empty()) << intro;
    ASSERT_FALSE(signedTools.empty()) << intro;
    struct Tool {
        const char* name;
        bool isSigned;
    };
    const Tool tools[] = {{"GetExitCodeProcess", false}, {"%ERRORLEVEL%", true},
                          {"PowerShell", true},          {"NSIS", true},
                          {"Inno Setup", true},          {"deployment consoles", true}};
    for (const Tool& tool : tools) {
        EXPECT_EQ(Contains(signedTools, tool.name), tool.isSigned) << tool.name << " in: " << signedTools;
        EXPECT_EQ(Contains(unsignedTools, tool.name), !tool.isSigned)
            << tool.name << " in: " << unsignedTools;
    }
}

// The scripts' map (tools/exit-status.sh, which reads the rows of
// platform/result_codes.h for tools/test, tools/wine32 and
// tools/product-cases) is the program's: every code of the table and a few
// with no row, to the status on Linux and back, and the status tools/wine32
// hands on, the same as on Linux (wine's own 8 bits would fold 0x80000001
// onto 1).
TEST(DocsExitCodes, TheScriptsMapCodesAsTheProgramDoes) {
    std::vector<std::int32_t> codes;
    for (const ResultCodeRow& row : kResultCodes) codes.push_back(row.code);
    for (const std::int32_t outside :
         {3, static_cast<std::int32_t>(0x80000000u), static_cast<std::int32_t>(0x80000009u),
          static_cast<std::int32_t>(0x80000101u), -2})
        codes.push_back(outside);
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
        EXPECT_EQ(wine, ExitStatusFromCode(code)) << std::hex << code;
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
