/*
 * Replies come from preset fields or constants instead of the platform, and two hooks let a test
 * act or throw in the middle of a call.
 */
#include "doubles/stand_ins.h"

namespace tavrin {

void StandInProcessHost::RaisePriority() {
    calls.push_back("priority");
}

bool StandInProcessHost::CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) {
    calls.push_back("mutex " + name);
    // Runs before `taken` and `creatable` are read, so a hook that changes them decides this same
    // call.
    if (atMutex) atMutex();
    *alreadyExists = taken;
    return creatable;
}

std::vector<std::string> ThrowingProcessList::RunningProcessImageNames() {
    // Counted first, because an exception from raise_ would skip a later increment.
    ++calls;
    raise_();
    // Reached only if raise_ returns normally.
    return {};
}

void NoDialogs::ShowNotice(NoticeKind, const std::string&, const std::string*) {
    ++boxes_;
}

bool NoDialogs::AskYesNo(const std::string&, const std::string&) {
    ++boxes_;
    return answerYes_;
}

int NoDialogs::RunMainDialog(MainViewEvents&, DialogPresentation) {
    return -1;
}

std::unique_ptr<LogFile> NoLogFiles::OpenLog(const std::string&) {
    return nullptr;
}

bool NoLogFiles::DeleteLog(const std::string&) {
    return false;
}

}  // namespace tavrin
