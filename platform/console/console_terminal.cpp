#include "platform/console/console_terminal.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/dialogs.h"

namespace tavrin {

namespace {

constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNoCancel = 0x3;
constexpr unsigned kMbTypeMask = 0xF;
constexpr unsigned kMbDefaultButtonShift = 8;  // MB_DEFBUTTON2 is 0x100, and so on
constexpr unsigned kMbDefaultButtonMask = 0xF;

std::string Normalised(const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = line.find_last_not_of(" \t\r\n\v\f");
    std::string word = line.substr(begin, end - begin + 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

std::optional<ConsoleCommand> CommandFor(const std::string& word) {
    if (word == "upgrade") return ConsoleCommand::Upgrade;
    if (word == "close") return ConsoleCommand::Close;
    if (word == "about") return ConsoleCommand::About;
    return std::nullopt;
}

int ButtonFor(const std::string& word) {
    if (word == "ok") return kIdOk;
    if (word == "cancel") return kIdCancel;
    if (word == "yes") return kIdYes;
    if (word == "no") return kIdNo;
    return 0;
}

const char* WordFor(int button) {
    switch (button) {
        case kIdOk:
            return "ok";
        case kIdCancel:
            return "cancel";
        case kIdYes:
            return "yes";
        case kIdNo:
            return "no";
        default:
            return "?";
    }
}

// The buttons of a message-box style, left to right. Styles the console does
// not draw get an OK button.
std::vector<int> ButtonsOf(unsigned style) {
    switch (style & kMbTypeMask) {
        case kMbOkCancel:
            return {kIdOk, kIdCancel};
        case kMbYesNoCancel:
            return {kIdYes, kIdNo, kIdCancel};
        case kMbYesNo:
            return {kIdYes, kIdNo};
        default:
            return {kIdOk};
    }
}

int DefaultButtonOf(unsigned style) {
    const std::vector<int> buttons = ButtonsOf(style);
    const unsigned index = (style >> kMbDefaultButtonShift) & kMbDefaultButtonMask;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string ButtonWords(unsigned style) {
    std::string words;
    for (int button : ButtonsOf(style)) {
        if (!words.empty()) words += " or ";
        words += WordFor(button);
    }
    return words;
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(std::ostream& out, bool redrawInPlace)
    : out_(out), redrawInPlace_(redrawInPlace) {}

void ConsoleTerminal::Print(const Lock& lock, const std::string& tag, const std::string& text) {
    FinishRedrawnLine(lock);
    const std::string prefix = "[" + tag + "]";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        const std::string part = text.substr(begin, end == std::string::npos ? end : end - begin);
        WriteLine(part.empty() ? prefix : prefix + " " + part);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

void ConsoleTerminal::RedrawLine(const Lock& /*lock*/, const std::string& line) {
    if (!redrawInPlace_) {
        WriteLine(line);
        return;
    }
    // Blanks wipe what a longer earlier line left behind.
    std::string padded = line;
    if (padded.size() < redrawnWidth_) padded.append(redrawnWidth_ - padded.size(), ' ');
    out_ << '\r' << padded << std::flush;
    redrawnWidth_ = std::max<std::size_t>(line.size(), 1);
}

void ConsoleTerminal::FinishRedrawnLine(const Lock& /*lock*/) {
    if (redrawnWidth_ == 0) return;
    out_ << '\n' << std::flush;
    redrawnWidth_ = 0;
}

void ConsoleTerminal::WriteLine(const std::string& line) {
    out_ << line << '\n' << std::flush;
}

void ConsoleTerminal::AddInputLine(const std::string& line) {
    Lock lock(mutex_);
    const std::string word = Normalised(line);
    if (word.empty()) {
        // A stray Enter must not answer a box that comes later.
        if (!openBoxes_.empty()) answers_.push_back(word);
    } else if (const auto command = CommandFor(word)) {
        commands_.push_back(*command);
    } else if (ButtonFor(word) != 0) {
        answers_.push_back(word);
    } else {
        Print(lock, "input",
              "unknown word \"" + word + "\": type upgrade, close or about, or answer a " +
                  "message box with ok, yes or no");
        return;
    }
    changed_.notify_all();
}

void ConsoleTerminal::EndInput() {
    Lock lock(mutex_);
    inputEnded_ = true;
    changed_.notify_all();
}

std::optional<ConsoleCommand> ConsoleTerminal::TakeCommand(const Lock& /*lock*/) {
    if (commands_.empty()) return std::nullopt;
    const ConsoleCommand command = commands_.front();
    commands_.pop_front();
    return command;
}

bool ConsoleTerminal::InputDrained(const Lock& /*lock*/) const {
    return inputEnded_ && commands_.empty() && openBoxes_.empty();
}

int ConsoleTerminal::AwaitAnswer(Lock& lock, unsigned style, const std::string& tag) {
    const std::uint64_t ticket = nextBoxTicket_++;
    openBoxes_.push_back(ticket);
    Print(lock, tag, "answer " + ButtonWords(style));

    const std::vector<int> buttons = ButtonsOf(style);
    int answer = 0;
    while (answer == 0) {
        changed_.wait(lock, [&] {
            return openBoxes_.front() == ticket && (!answers_.empty() || inputEnded_);
        });
        if (answers_.empty()) {
            answer = DefaultButtonOf(style);  // the end of input presses Enter
            break;
        }
        const std::string word = answers_.front();
        answers_.pop_front();
        if (word.empty()) {
            answer = DefaultButtonOf(style);
        } else if (std::find(buttons.begin(), buttons.end(), ButtonFor(word)) != buttons.end()) {
            answer = ButtonFor(word);
        } else {
            Print(lock, tag,
                  "\"" + word + "\" does not answer this box: answer " + ButtonWords(style));
        }
    }
    openBoxes_.pop_front();
    Print(lock, tag, std::string("answered ") + WordFor(answer));
    changed_.notify_all();
    return answer;
}

}  // namespace tavrin
