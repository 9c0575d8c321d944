#include "doubles/stand_ins.h"

namespace tavrin {

void StandInProcessHost::RaisePriority() {
    calls.push_back("priority");
}

bool StandInProcessHost::CreateSingleInstanceMutex(const std::string& name, bool* alreadyExists) {
    calls.push_back("mutex " + name);
    if (atMutex) atMutex();
    *alreadyExists = taken;
    return creatable;
}

std::vector<std::string> ThrowingProcessList::RunningProcessImageNames() {
    ++calls;
    raise_();
    return {};
}

int NoDialogs::MessageBox(const std::string&, const std::string*, unsigned) {
    ++boxes_;
    return answer_;
}

int NoDialogs::SystemMetric(int) {
    return 0;
}

int NoDialogs::RunModal(int, DialogHandler&) {
    return -1;
}

void NoDialogs::RunAboutBox() {}

std::unique_ptr<StripWindow> NoDialogs::CreateStrip(DialogWindow&) {
    return nullptr;
}

std::unique_ptr<LogFile> NoLogFiles::OpenLog(const std::string&) {
    return nullptr;
}

bool NoLogFiles::DeleteLog(const std::string&) {
    return false;
}

}  // namespace tavrin
