// Recording for the programs that may read TAVRIN_RECORD. Its own object
// file, so the product, which never refers to it, links none of it.
#include <memory>

#include "platform/win32/win32_environment.h"
#include "programs/windows/windows_program.h"
#include "record/recorder.h"

namespace tavrin {

PlatformWrap RecordingFromEnvironment(const std::string& replayPath, std::string* refusal) {
    const std::string path = EnvironmentText(L"TAVRIN_RECORD");
    refusal->clear();
    if (path.empty()) return nullptr;
    *refusal = RecordingPathProblem(path, replayPath);
    if (!refusal->empty()) return nullptr;
    return [path](const Platform& direct, DiagnosticLog& log) {
        std::unique_ptr<Recorder> recorder;
        const Platform platform = RecordingIfAsked(direct, path.c_str(), log, &recorder);
        return WrappedPlatform{platform, std::shared_ptr<Recorder>(std::move(recorder))};
    };
}

}  // namespace tavrin
