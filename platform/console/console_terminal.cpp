/*
 * Passes typed lines and keys from the input side to the threads that run the dialog and the
 * message boxes, and sends their output to a stream or to a screen. Input is sorted into a command
 * queue, which TakeCommand empties, and an answer queue, which AwaitAnswer empties for the oldest
 * open box. One mutex guards the queues, the picture and the output; methods with a Lock parameter
 * expect it held, the others take it themselves and must not be called under it. Waiting threads
 * share one condition variable, so a change they may wait for is followed by notify_all.
 */
#include "platform/console/console_terminal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace tavrin {

namespace {


// Trims both ends and lowers the case: "  Yes \r\n" becomes "yes", and a line of blanks becomes
// empty. Blanks inside stay, so "y es" is an unknown word.
std::string Normalised(const std::string& line) {
    const std::size_t begin = line.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string::npos) return std::string();
    const std::size_t end = line.find_last_not_of(" \t\r\n\v\f");
    std::string word = line.substr(begin, end - begin + 1);
    // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes,
    // hence the cast.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

std::optional<ConsoleCommand> CommandFor(const std::string& word) {
    if (word == "upgrade") return ConsoleCommand::Upgrade;
    if (word == "close") return ConsoleCommand::Close;
    if (word == "about") return ConsoleCommand::About;
    return std::nullopt;
}

// "cancel" answers no box the console shows, but is an answer word all the
// same: typed, it is refused by the box rather than reported as unknown.
bool IsAnswerWord(const std::string& word) {
    return word == "ok" || word == "cancel" || word == "yes" || word == "no";
}

// These words are printed in prompts, compared with typed answers, and matched to keys by their
// first letter, so the buttons of one box need words with different lower-case initials.
const char* WordFor(BoxButton button) {
    switch (button) {
        case BoxButton::Ok:
            return "ok";
        case BoxButton::Yes:
            return "yes";
        case BoxButton::No:
            return "no";
    }
    return "?";
}

// The order matters: the first button is the default, so Enter in a Yes/No box means Yes, while
// the end of input means No.
std::vector<BoxButton> ButtonsOf(BoxKind kind) {
    if (kind == BoxKind::YesNo) return {BoxButton::Yes, BoxButton::No};
    return {BoxButton::Ok};
}

// The first button, as Enter and an empty line give it.
BoxButton DefaultButtonOf(BoxKind kind) {
    return ButtonsOf(kind).front();
}

// The answer when the input has ended: a question is refused.
BoxButton EndOfInputButtonOf(BoxKind kind) {
    return kind == BoxKind::YesNo ? BoxButton::No : BoxButton::Ok;
}

// Yes and No give "yes or no"; a single button gives its word alone.
std::string ButtonWords(const std::vector<BoxButton>& buttons) {
    std::string words;
    for (BoxButton button : buttons) {
        if (!words.empty()) words += " or ";
        words += WordFor(button);
    }
    return words;
}

std::string ButtonWords(BoxKind kind) {
    return ButtonWords(ButtonsOf(kind));
}

}  // namespace

ConsoleTerminal::ConsoleTerminal(std::ostream& out, bool redrawInPlace)
    : out_(out), redrawInPlace_(redrawInPlace) {}

// Only the pointer is kept, so the screen must outlive its attachment.
void ConsoleTerminal::AttachScreen(ConsoleScreen* screen) {
    Lock lock(mutex_);
    screen_ = screen;
}

void ConsoleTerminal::DetachScreen() {
    Lock lock(mutex_);
    if (screen_ == nullptr) return;
    // Cleared before anything is printed, because Print writes no lines while a screen is
    // attached.
    screen_ = nullptr;
    if (dialogPrinter_) dialogPrinter_(lock);
    for (const BoxPicture& box : picture_.boxes) {
        std::string text;
        for (const std::string& line : box.lines) text += (text.empty() ? "" : "\n") + line;
        Print(lock, "message", box.caption.empty() ? text : box.caption + ": " + text);
        Print(lock, "message", "answer " + ButtonWords(box.buttons));
    }
    if (!picture_.note.empty()) Print(lock, "input", picture_.note);
    changed_.notify_all();
}

// DetachScreen calls the printer with the lock held, so the printer must use the lock it is given
// and not acquire it again.
void ConsoleTerminal::SetDialogPrinter(const Lock& /*lock*/,
                                       std::function<void(const Lock&)> printer) {
    dialogPrinter_ = std::move(printer);
}

// The screen is called under the terminal's lock; calling Snapshot from inside its Repaint would
// lock the mutex a second time.
void ConsoleTerminal::Repaint(const Lock& /*lock*/) {
    if (screen_ != nullptr) screen_->Repaint();
}

ScreenPicture ConsoleTerminal::Snapshot() {
    Lock lock(mutex_);
    return picture_;
}

void ConsoleTerminal::Print(const Lock& lock, const std::string& tag, const std::string& text) {
    if (screen_ != nullptr) {
        // The panel shows the windows themselves; only remarks about the
        // input have no window of their own.
        if (tag == "input") {
            picture_.note = text;
            Repaint(lock);
        }
        return;
    }
    FinishRedrawnLine(lock);
    const std::string prefix = "[" + tag + "]";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\n', begin);
        // substr reads npos as "to the end". The text "a\n\nb" gives three lines, the middle one
        // being the bare tag.
        const std::string part = text.substr(begin, end == std::string::npos ? end : end - begin);
        WriteLine(part.empty() ? prefix : prefix + " " + part);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

void ConsoleTerminal::RedrawLine(const Lock& /*lock*/, const std::string& line) {
    if (screen_ != nullptr) return;
    if (!redrawInPlace_) {
        WriteLine(line);
        return;
    }
    // Blanks wipe what a longer earlier line left behind.
    const std::string safe = TerminalSafe(line);
    std::string padded = safe;
    // If the earlier line was 10 wide and this one is 7, three blanks are added.
    if (padded.size() < redrawnWidth_) padded.append(redrawnWidth_ - padded.size(), ' ');
    out_ << '\r' << padded << std::flush;
    // Stores the width without the padding, as the blanks have already wiped the rest. It is at
    // least 1 because 0 means that no line is being redrawn, and FinishRedrawnLine would then not
    // end an empty one.
    redrawnWidth_ = std::max<std::size_t>(safe.size(), 1);
}

void ConsoleTerminal::FinishRedrawnLine(const Lock& /*lock*/) {
    // On a pipe the width stays 0, since RedrawLine has already ended each line, so no blank line
    // is added.
    if (screen_ != nullptr || redrawnWidth_ == 0) return;
    out_ << '\n' << std::flush;
    redrawnWidth_ = 0;
}

void ConsoleTerminal::WriteLine(const std::string& line) {
    out_ << TerminalSafe(line) << '\n' << std::flush;
}

void ConsoleTerminal::AddInputLine(const std::string& line) {
    Lock lock(mutex_);
    const std::string word = Normalised(line);
    // Returns true when the line must be dropped. With 15 waiting the next is kept; with 16 it is
    // dropped and noted, and later drops stay silent because exchange returns the flag's old
    // value, until a line is kept again.
    const auto full = [&](std::size_t queued, const char* what) {
        if (queued < kMaxTypedAhead) {
            droppingTypedAhead_ = false;
            return false;
        }
        if (!std::exchange(droppingTypedAhead_, true))
            Print(lock, "input",
                  std::to_string(kMaxTypedAhead) + " " + what +
                      " typed ahead are waiting: this one and further ones are dropped until "
                      "one is taken");
        return true;
    };
    if (word.empty()) {
        // A stray Enter must not answer a box that comes later.
        if (!openBoxes_.empty() && !full(answers_.size(), "answers")) answers_.push_back(word);
    } else if (const auto command = CommandFor(word)) {
        if (full(commands_.size(), "commands")) return;
        commands_.push_back(*command);
    } else if (IsAnswerWord(word)) {
        if (full(answers_.size(), "answers")) return;
        answers_.push_back(word);
    } else {
        Print(lock, "input",
              "unknown word \"" + word + "\": type upgrade, close or about, or answer a " +
                  "message box with ok, yes or no");
        return;
    }
    // The dialog loop and several boxes may wait on the same condition; waking just one could pick
    // a thread that has no use for this line.
    changed_.notify_all();
}

void ConsoleTerminal::AddInputNote(const std::string& note) {
    Lock lock(mutex_);
    Print(lock, "input", note);
}

// Answers already queued are still used: AwaitAnswer falls back to the end-of-input button only
// once its queue is empty.
void ConsoleTerminal::EndInput() {
    Lock lock(mutex_);
    inputEnded_ = true;
    changed_.notify_all();
}

void ConsoleTerminal::AddKey(char key) {
    Lock lock(mutex_);
    if (!picture_.note.empty()) {
        picture_.note.clear();
        Repaint(lock);
    }
    if (!picture_.boxes.empty()) {
        // One answer at a time: the box takes it before the next key counts.
        if (!answers_.empty()) return;
        // Keys go to the oldest box, the one whose turn it is in AwaitAnswer.
        const std::vector<BoxButton>& buttons = picture_.boxes.front().buttons;
        std::optional<std::string> answer;
        if (key == kKeyEnter) {
            answer = std::string();  // the default button
        } else if (key == kKeyEscape) {
            // Escape does not answer a Yes/No box; the user has to choose.
            if (buttons.size() == 1 && buttons.front() == BoxButton::Ok)
                answer = WordFor(BoxButton::Ok);
        } else {
            for (BoxButton button : buttons)
                if (WordFor(button)[0] == key) answer = WordFor(button);
        }
        // With a box open no key reaches the commands below, so C cannot press Close behind a
        // question.
        if (!answer) return;
        answers_.push_back(*answer);
        changed_.notify_all();
        return;
    }
    std::optional<ConsoleCommand> command;
    if (key == 'u') command = ConsoleCommand::Upgrade;
    if (key == 'c' || key == kKeyEscape) command = ConsoleCommand::Close;
    if (key == 'a') command = ConsoleCommand::About;
    if (!command) return;
    commands_.push_back(*command);
    changed_.notify_all();
}

bool ConsoleTerminal::Interrupt() {
    Lock lock(mutex_);
    if (!dialogRunning_) return false;
    // Queued without the typed-ahead limit, so a full command queue does not drop it; commands
    // queued earlier are still taken first.
    commands_.push_back(ConsoleCommand::Interrupt);
    changed_.notify_all();
    return true;
}

void ConsoleTerminal::SetDialogRunning(const Lock& /*lock*/, bool running) {
    dialogRunning_ = running;
}

// Takes the oldest command and does not wait; an empty queue gives nullopt.
std::optional<ConsoleCommand> ConsoleTerminal::TakeCommand(const Lock& /*lock*/) {
    if (commands_.empty()) return std::nullopt;
    const ConsoleCommand command = commands_.front();
    commands_.pop_front();
    return command;
}

bool ConsoleTerminal::InputDrained(const Lock& /*lock*/) const {
    // Leftover answers do not count: with no box open, nobody is waiting for them.
    return inputEnded_ && commands_.empty() && openBoxes_.empty();
}

BoxButton ConsoleTerminal::AwaitAnswer(Lock& lock, BoxKind kind, const std::string& tag,
                                       const std::string& caption,
                                       const std::vector<std::string>& lines) {
    const std::uint64_t ticket = nextBoxTicket_++;
    openBoxes_.push_back(ticket);
    const std::vector<BoxButton> buttons = ButtonsOf(kind);
    // Added under the same lock as the ticket, so the picture's boxes and openBoxes_ stay in the
    // same order.
    picture_.boxes.push_back(BoxPicture{ticket, caption, lines, buttons, DefaultButtonOf(kind)});
    Repaint(lock);
    Print(lock, tag, "answer " + ButtonWords(kind));

    std::optional<BoxButton> answer;
    while (!answer) {
        // The wait releases the lock, so other boxes can open meanwhile. With tickets 0 and 1
        // open, a typed "ok" wakes both threads, but only ticket 0 passes the test.
        changed_.wait(lock, [&] {
            return openBoxes_.front() == ticket && (!answers_.empty() || inputEnded_);
        });
        if (answers_.empty()) {
            // Nobody is left to ask: a question is refused (it may stand
            // between the user and a firmware write), a notice is taken.
            answer = EndOfInputButtonOf(kind);
            break;
        }
        const std::string word = answers_.front();
        // Removed before it is checked, so a word that does not fit, such as "ok" for a Yes/No
        // box, is used up and the loop waits for another.
        answers_.pop_front();
        if (word.empty()) {
            answer = DefaultButtonOf(kind);
            continue;
        }
        for (BoxButton button : buttons)
            if (word == WordFor(button)) answer = button;
        if (!answer)
            Print(lock, tag,
                  "\"" + word + "\" does not answer this box: answer " + ButtonWords(kind));
    }
    // Only the front box leaves the loop, and the lock is held from then on, so the front entries
    // here are this box's own.
    openBoxes_.pop_front();
    picture_.boxes.erase(picture_.boxes.begin());  // the oldest box, this one
    Repaint(lock);
    Print(lock, tag, std::string("answered ") + WordFor(*answer));
    // The next box may now be first in line, and a dialog loop waiting for InputDrained may find
    // no box open.
    changed_.notify_all();
    return *answer;
}

}  // namespace tavrin
