/*
 * Turns a query's answer into a line of text, a JSON object and an exit code. Both texts take
 * their facts from one helper, which leaves a fact empty when the answer does not hold it; the
 * line then shows a dash and the JSON null. The exit code comes from the verdict and, where that
 * is not enough, from the reason, and the JSON carries the same code. Nothing here asks the device
 * anything or keeps state between calls.
 */
#include "query/query_report.h"

#include <cstdio>

#include "platform/result_codes.h"
#include "upgrade/products.h"

namespace tavrin {

namespace {

std::string Hex4(std::uint32_t value) {
    char text[16];
    // At least four digits: 0x2A gives "002A", while a value above 0xFFFF prints in full, up to
    // eight digits, which the buffer holds.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// The facts both forms show; empty where the query does not know.
struct Facts {
    std::string transport;
    std::string product;
    std::string deviceVersion;
    std::string deviceFirmware;
    std::string carriedVersion;
};

Facts FactsOf(const QueryAnswer& answer) {
    Facts facts;
    if (answer.deviceFound) facts.transport = TransportName(answer.transport);
    if (answer.informationRead) {
        facts.product = Hex4(answer.information.ProductId);
        const FirmwareVersionParts firmware = IdentityOf(answer.information).firmware;
        facts.deviceVersion = FormatFirmwareVersion(firmware.major, firmware.minor, firmware.date);
        // The raw number beside the formatted version above; only the JSON shows it.
        facts.deviceFirmware = Hex8(answer.information.FirmwareVersion);
    }
    if (answer.carriedKnown)
        facts.carriedVersion =
            FormatFirmwareVersion(answer.carried.major, answer.carried.minor, answer.carried.date);
    return facts;
}

// A dash stands for an unknown fact, so no key in the line is left without a value.
std::string Word(const std::string& value) {
    return value.empty() ? "-" : value;
}

// A JSON string, or null for an empty value. The values are the program's
// own words and hex digits, but a problem's text is escaped all the same.
std::string JsonString(const std::string& value) {
    if (value.empty()) return "null";
    std::string text = "\"";
    for (const char c : value) {
        // Plain char may be signed: without the cast, byte 0xE9 would be widened as a negative
        // number and print as ffffffe9 instead of 00e9.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

}  // namespace

const char* VerdictWord(QueryVerdict verdict) {
    switch (verdict) {
        case QueryVerdict::UpToDate:
            return "up-to-date";
        case QueryVerdict::DeviceNewer:
            return "device-newer";
        case QueryVerdict::UpgradeDue:
            return "upgrade-due";
        case QueryVerdict::NotApplicable:
            return "not-applicable";
        case QueryVerdict::Busy:
            return "busy";
        case QueryVerdict::Unanswered:
            return "unanswered";
    }
    return "unanswered";
}

const char* ReasonWord(NotApplicableReason reason) {
    switch (reason) {
        case NotApplicableReason::None:
            // JsonString turns the empty word into null.
            return "";
        case NotApplicableReason::NoDevice:
            return "no-device";
        case NotApplicableReason::MoreThanOneDevice:
            return "more-than-one-device";
        case NotApplicableReason::InformationRefused:
            return "information-refused";
        case NotApplicableReason::ProductNotAccepted:
            return "product-not-accepted";
    }
    return "";
}

std::int32_t QueryExitCode(const QueryAnswer& answer) {
    switch (answer.verdict) {
        case QueryVerdict::UpToDate:
        case QueryVerdict::DeviceNewer:
            return kQueryNothingDue;
        case QueryVerdict::UpgradeDue:
            return kQueryUpgradeDue;
        case QueryVerdict::Busy:
            return kQueryBusy;
        case QueryVerdict::Unanswered:
            return kQueryUnanswered;
        case QueryVerdict::NotApplicable:
            // The verdict alone does not settle the code here; the switch on the reason below
            // does.
            break;
    }
    switch (answer.reason) {
        case NotApplicableReason::NoDevice:
            return ResultNoDevice;
        case NotApplicableReason::MoreThanOneDevice:
            return ResultMoreThanOneDevice;
        case NotApplicableReason::InformationRefused:
        case NotApplicableReason::ProductNotAccepted:
        case NotApplicableReason::None:
            break;
    }
    // A refused information request and a product that is not accepted share this code; only the
    // reason word tells them apart.
    return ResultUnsupportedDevice;
}

std::string QueryLine(const QueryAnswer& answer) {
    const Facts facts = FactsOf(answer);
    std::string line = std::string("verdict=") + VerdictWord(answer.verdict);
    if (answer.verdict == QueryVerdict::NotApplicable)
        line += std::string(" reason=") + ReasonWord(answer.reason);
    // Busy and Unanswered are decided before the device is looked for, so "none" would report a
    // search that never took place; they show a dash instead.
    const bool deviceAsked =
        answer.verdict != QueryVerdict::Busy && answer.verdict != QueryVerdict::Unanswered;
    line += std::string(" device=") + (answer.deviceFound ? "found" : deviceAsked ? "none" : "-");
    line += " transport=" + Word(facts.transport);
    line += " product=" + Word(facts.product);
    line += " device-version=" + Word(facts.deviceVersion);
    line += " carried-version=" + Word(facts.carriedVersion);
    // Quoted because the text holds blanks, which otherwise separate the fields; the key is left
    // out when there is no problem.
    if (!answer.problem.empty()) line += " problem=" + JsonString(answer.problem);
    return line;
}

std::string QueryJson(const QueryAnswer& answer) {
    const Facts facts = FactsOf(answer);
    const bool deviceAsked =
        answer.verdict != QueryVerdict::Busy && answer.verdict != QueryVerdict::Unanswered;
    std::string json = "{";
    json += "\"verdict\":" + JsonString(VerdictWord(answer.verdict));
    json += ",\"reason\":" + JsonString(ReasonWord(answer.reason));
    // Written as a signed number: a code with the bits 0x80000001 appears as -2147483647.
    json += ",\"exit_code\":" + std::to_string(QueryExitCode(answer));
    json += std::string(",\"device_found\":") +
            (deviceAsked ? (answer.deviceFound ? "true" : "false") : "null");
    json += ",\"transport\":" + JsonString(facts.transport);
    json += ",\"product\":" + JsonString(facts.product);
    // Judged only from a record that was really read; without one the answer is null, not false.
    json += std::string(",\"product_accepted\":") +
            (answer.informationRead
                 ? (IsAcceptedProduct(IdentityOf(answer.information).productId) ? "true" : "false")
                 : "null");
    json += ",\"device_version\":" + JsonString(facts.deviceVersion);
    json += ",\"device_firmware\":" + JsonString(facts.deviceFirmware);
    json += ",\"carried_version\":" + JsonString(facts.carriedVersion);
    json += ",\"problem\":" + JsonString(answer.problem);
    return json + "}";
}

}  // namespace tavrin
