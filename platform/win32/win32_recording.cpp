// Recording for the programs that may read TAVRIN_RECORD. Its own object
// file, so the product, which never refers to it, links none of it.
#include <cstdlib>
#include <memory>

#include "platform/win32/win32_program.h"
#include "record/recorder.h"

namespace tavrin {

PlatformWrap RecordingFromEnvironment() {
    return [](const Platform& direct, DiagnosticLog& log) {
        std::unique_ptr<Recorder> recorder;
        const Platform platform =
            RecordingIfAsked(direct, std::getenv("TAVRIN_RECORD"), log, &recorder);
        return WrappedPlatform{platform, std::shared_ptr<Recorder>(std::move(recorder))};
    };
}

}  // namespace tavrin
