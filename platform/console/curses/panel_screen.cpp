#include "platform/console/curses/panel_screen.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/console/panel_layout.h"

// Last: term.h defines a macro for every capability name (lines, columns,
// buttons, ...), which must not reach any other header. Only setupterm,
// tigetstr and del_curterm are used from it.
#include <term.h>
#undef lines
#undef columns
#undef buttons

namespace tavrin {

namespace {

// Ctrl-Z is among them so that ncurses' own suspend handler never runs on
// some other thread while the panel thread draws.
// SIGCONT comes after a stop, when a shell may have put the terminal back in
// line mode.
const int kAnsweredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// Signals a failing program dies of; the terminal is given back first.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

constexpr int kEscapeDelayMs = 25;
constexpr int kBoxMaxWidth = 60;

bool IgnoredNow(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The answered signals the program was not started ignoring. An installer
// that ignores HUP or TERM around a firmware write (`trap '' HUP`) keeps the
// write whole: those stay ignored, and the panel never sees them. Taken once,
// at the first call (BlockSignals, before any thread and any handler).
sigset_t AnsweredSet() {
    static const sigset_t answered = [] {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kAnsweredSignals)
            if (!IgnoredNow(signal)) sigaddset(&set, signal);
        return set;
    }();
    return answered;
}

bool Answered(int signal) {
    const sigset_t set = AnsweredSet();
    return sigismember(&set, signal) == 1;
}

// What a crashing program writes to give the terminal back: set before the
// panel is drawn, read only by the fatal-signal handler. A handler cannot
// reach an object, so this one record is the process's.
struct CrashRestore {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    // Standard error while the panel is up (HeldError), or -1.
    volatile sig_atomic_t heldError = -1;
    volatile sig_atomic_t originalError = -1;
    termios mode{};  // the terminal's mode before the panel
    char bytes[256] = {};
    std::size_t length = 0;
    struct sigaction previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
};
CrashRestore crashRestore;

// Puts standard error back and writes there what was written to it while
// the panel was up. Async-signal-safe: the crash handler calls it too.
void ReleaseHeldError() {
    const int held = crashRestore.heldError;
    const int original = crashRestore.originalError;
    if (held < 0) return;
    crashRestore.heldError = -1;
    crashRestore.originalError = -1;
    dup2(original, STDERR_FILENO);
    close(original);
    char buffer[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(held, buffer, sizeof buffer, at)) > 0; at += got) {
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote =
                write(STDERR_FILENO, buffer + done, static_cast<std::size_t>(got - done));
            if (wrote <= 0) break;
            done += wrote;
        }
    }
    close(held);
}

// What the program writes to standard error while the panel is up (a log
// that cannot be written, say) would be drawn over the panel and gone with
// it: it is kept aside and written out once the terminal is given back.
// Only a terminal is held: a file or a pipe keeps the lines anyway.
void HoldError() {
    if (crashRestore.heldError >= 0 || isatty(STDERR_FILENO) != 1) return;
    const int held = memfd_create("tavrin-stderr", MFD_CLOEXEC);
    if (held < 0) return;
    const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original < 0 || dup2(held, STDERR_FILENO) < 0) {
        if (original >= 0) close(original);
        close(held);
        return;
    }
    crashRestore.originalError = original;
    crashRestore.heldError = held;
}

void RestoreAndDie(int signal) {
    if (crashRestore.armed != 0) {
        tcsetattr(crashRestore.fd, TCSANOW, &crashRestore.mode);
        if (write(crashRestore.fd, crashRestore.bytes, crashRestore.length) < 0) {
        }
    }
    ReleaseHeldError();
    // SA_RESETHAND has put the default action back: die of the same signal.
    raise(signal);
}

void AppendCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    const std::size_t length = std::strlen(value);
    if (crashRestore.length + length > sizeof crashRestore.bytes) return;
    std::memcpy(crashRestore.bytes + crashRestore.length, value, length);
    crashRestore.length += length;
}

// Called with the mode the terminal had before ncurses changed it.
void ArmCrashRestore(int fd, const termios& mode) {
    crashRestore.fd = fd;
    crashRestore.mode = mode;
    crashRestore.length = 0;
    // Attributes off, cursor shown, the normal screen back: the library's
    // own sequences for this terminal.
    for (const char* name : {"sgr0", "cnorm", "rmcup"}) AppendCapability(name);
    crashRestore.armed = 1;
    struct sigaction action {};
    action.sa_handler = RestoreAndDie;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        sigaction(kFatalSignals[i], nullptr, &crashRestore.previous[i]);
        // An ignored SIGQUIT stays ignored: the program does not die of it.
        if (crashRestore.previous[i].sa_handler != SIG_IGN)
            sigaction(kFatalSignals[i], &action, nullptr);
    }
}

void DisarmCrashRestore() {
    crashRestore.armed = 0;
    for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        sigaction(kFatalSignals[i], &crashRestore.previous[i], nullptr);
}

bool ShowsSomething(const ScreenPicture& picture) {
    return picture.dialog || !picture.boxes.empty() || picture.strip || !picture.note.empty();
}

void Put(int y, int x, const std::string& text, int columns) {
    if (columns <= 0) return;
    mvaddstr(y, x, FirstColumns(text, columns).c_str());
}

// Draws `content` in a frame at `top`, `left`, blanking what lies beneath;
// narrower than kPanelMinWidth, the rows alone. Returns the rows used.
int DrawFramed(const FramedContent& content, int top, int left, int width) {
    if (width < kPanelMinWidth) {
        mvhline(top, left, ' ', width);
        Put(top, left, content.title, width);
        int y = top + 1;
        for (const PanelRow& row : content.rows) {
            std::string text;
            for (const PanelSegment& segment : row) text += segment.text;
            mvhline(y, left, ' ', width);
            Put(y++, left, text, width);
        }
        return y - top;
    }
    const int height = static_cast<int>(content.rows.size()) + 2;
    for (int y = top; y < top + height; ++y) mvhline(y, left, ' ', width);
    mvaddch(top, left, ACS_ULCORNER);
    mvhline(top, left + 1, ACS_HLINE, width - 2);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvvline(top + 1, left, ACS_VLINE, height - 2);
    mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
    Put(top, left + 2, " " + FirstColumns(content.title, width - 6) + " ", width - 4);
    if (!content.keys.empty() && TextColumns(content.keys) + 6 <= width) {
        const std::string keys = " " + content.keys + " ";
        Put(top + height - 1, left + width - 2 - TextColumns(keys), keys, width - 4);
    }
    const int inner = width - 4;
    for (std::size_t r = 0; r < content.rows.size(); ++r) {
        int x = left + 2;
        for (const PanelSegment& segment : content.rows[r]) {
            const int room = left + 2 + inner - x;
            if (segment.dim) attron(A_DIM);
            Put(top + 1 + static_cast<int>(r), x, segment.text, room);
            if (segment.dim) attroff(A_DIM);
            x += std::min(TextColumns(segment.text), std::max(room, 0));
        }
    }
    return height;
}

}  // namespace

bool PanelScreen::Usable() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
    const char* move = tigetstr(const_cast<char*>("cup"));
    const bool canMove = move != nullptr && move != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    return canMove;
}

void PanelScreen::BlockSignals() {
    const sigset_t set = AnsweredSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {

// Why ncurses could not set up a screen for this terminal (an environment's
// LINES or COLUMNS beyond what it can hold, no memory, no descriptor), or
// empty. Tried on /dev/null, so the terminal itself is left alone; before
// the panel's thread exists, so ncurses serves one thread at a time.
std::string ScreenProblem() {
    FILE* nowhere = std::fopen("/dev/null", "r+e");
    if (nowhere == nullptr) return std::string("no file can be opened: ") + std::strerror(errno);
    ::screen* trial = newterm(nullptr, nowhere, nowhere);
    if (trial != nullptr) {
        set_term(trial);
        endwin();
        delscreen(trial);
    }
    std::fclose(nowhere);
    // ncurses does not say why; these are the two ways it fails here.
    return trial != nullptr ? std::string()
                            : "ncurses cannot set up a screen here (of this size, or with the "
                              "descriptors left)";
}

}  // namespace

PanelScreen::PanelScreen(ConsoleTerminal& terminal, bool readKeys)
    : terminal_(terminal), readKeys_(readKeys) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        problem_ = std::string("no descriptor for the panel: ") + std::strerror(errno);
        return;
    }
    const sigset_t set = AnsweredSet();
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    if (signals_ < 0) {
        problem_ = std::string("no descriptor for the panel: ") + std::strerror(errno);
        return;
    }
    problem_ = ScreenProblem();
    if (!problem_.empty()) return;
    reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (reserve_ < 0) {
        problem_ = std::string("no descriptor for the panel: ") + std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

PanelScreen::~PanelScreen() {
    if (thread_.joinable()) {
        stopping_ = true;
        Repaint();
        thread_.join();
    }
    for (int end : wake_)
        if (end >= 0) close(end);
    if (signals_ >= 0) close(signals_);
    if (reserve_ >= 0) close(reserve_);
    // ncurses put handlers of its own on some of these; a signal still
    // pending now takes its ordinary course. One the program was started
    // ignoring was never blocked and stays ignored.
    for (int signal : kAnsweredSignals)
        if (Answered(signal)) ::signal(signal, SIG_DFL);
    const sigset_t set = AnsweredSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void PanelScreen::Repaint() {
    const char wake = 'w';
    if (wake_[1] >= 0 && write(wake_[1], &wake, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
}

void PanelScreen::Run() {
    for (;;) {
        pollfd watched[3] = {
            {wake_[0], POLLIN, 0}, {signals_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = screen_ != nullptr && readKeys_ && inputOpen_ ? 3 : 2;
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0) {
            char drained[64];
            while (read(wake_[0], drained, sizeof drained) > 0) {
            }
            if (stopping_) break;
            Draw();
        }
        if (watched[1].revents != 0) {
            signalfd_siginfo info{};
            if (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                HandleSignal(static_cast<int>(info.ssi_signo));
        }
        if (count == 3 && watched[2].revents != 0) ReadKeys();
    }
    Finish();
}

void PanelScreen::Start() {
    termios before{};
    const bool known = tcgetattr(STDOUT_FILENO, &before) == 0;
    if (reserve_ >= 0) close(std::exchange(reserve_, -1));
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return;
    set_term(screen_);
    if (known) ArmCrashRestore(STDOUT_FILENO, before);
    HoldError();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    curs_set(0);
}

void PanelScreen::FallBackToLines() {
    fellBack_ = true;
    std::fprintf(stderr, "the panel cannot be drawn (ncurses cannot set up the terminal: %s); "
                 "the line protocol is used\n", std::strerror(errno != 0 ? errno : EIO));
    terminal_.DetachScreen();
    // The terminal is still in line mode: its lines are the words.
    if (readKeys_) lineInput_.emplace(terminal_, STDIN_FILENO);
}

void PanelScreen::Finish() {
    if (screen_ == nullptr) return;
    // endwin shows the cursor, leaves the panel's screen and puts the
    // terminal's modes back as they were before newterm.
    endwin();
    std::fflush(stdout);
    delscreen(screen_);
    screen_ = nullptr;
    DisarmCrashRestore();
    ReleaseHeldError();
}

void PanelScreen::Draw() {
    const ScreenPicture picture = terminal_.Snapshot();
    if (screen_ == nullptr) {
        if (fellBack_ || !ShowsSomething(picture)) return;
        Start();
        if (screen_ == nullptr) {
            FallBackToLines();
            return;
        }
    }
    erase();
    const int width = std::min(COLS, kPanelMaxWidth);
    int y = 0;
    int dialogHeight = 0;
    if (picture.dialog) {
        dialogHeight = DrawFramed(LayOutDialog(*picture.dialog, width), 0, 0, width);
        y += dialogHeight;
    }
    if (picture.strip) {
        const std::string label = "Progress ";
        Put(y, 1, label + BarText(*picture.strip, width - 2 - TextColumns(label)), width - 1);
        y += 1;
    }
    for (const std::string& line : WrapText(picture.note, width - 2)) Put(y++, 1, line, width - 1);
    // The oldest box takes the keys, so it is drawn last, on top. A
    // terminal too narrow for frames shows that box alone.
    if (width < kPanelMinWidth && !picture.boxes.empty()) {
        erase();
        DrawFramed(LayOutBox(picture.boxes.front(), width), 0, 0, width);
        refresh();
        return;
    }
    const int boxWidth = std::min(width - 4, kBoxMaxWidth);
    for (auto box = picture.boxes.rbegin(); box != picture.boxes.rend(); ++box) {
        const FramedContent content = LayOutBox(*box, boxWidth);
        const int height = static_cast<int>(content.rows.size()) + 2;
        const int top = std::max((std::max(dialogHeight, height + 2) - height) / 2, 0);
        DrawFramed(content, top, std::max((width - boxWidth) / 2, 0), boxWidth);
    }
    refresh();
}

void PanelScreen::ReadKeys() {
    bool any = false;
    for (;;) {
        const int key = getch();
        if (key == ERR) break;
        any = true;
        if (key == KEY_RESIZE) {
            Draw();
        } else if (key == '\r' || key == '\n' || key == KEY_ENTER) {
            terminal_.AddKey(kKeyEnter);
        } else if (key == 27) {
            terminal_.AddKey(kKeyEscape);
        } else if (key >= 'A' && key <= 'Z') {
            terminal_.AddKey(static_cast<char>(key - 'A' + 'a'));
        } else if (key >= 'a' && key <= 'z') {
            terminal_.AddKey(static_cast<char>(key));
        }
    }
    // Ready to read, yet nothing came: the terminal has gone away.
    if (!any) {
        inputOpen_ = false;
        terminal_.EndInput();
    }
}

void PanelScreen::HandleSignal(int signal) {
    switch (signal) {
        case SIGINT:
            if (!terminal_.Interrupt()) EndBySignal(signal);
            break;
        case SIGWINCH: {
            winsize size{};
            if (screen_ != nullptr && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
                resizeterm(size.ws_row, size.ws_col);
                Draw();
            }
            break;
        }
        case SIGTSTP:
            break;
        case SIGCONT:
            // Back from a stop: a job-control shell gave the terminal its
            // own modes meanwhile. The panel's modes come back, and the
            // picture is drawn whole.
            if (screen_ != nullptr) {
                reset_prog_mode();
                clearok(curscr, TRUE);
                Draw();
            }
            break;
        default:
            EndBySignal(signal);
    }
}

void PanelScreen::EndBySignal(int signal) {
    Finish();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace tavrin
