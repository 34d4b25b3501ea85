/*
 * Finds the page-process program beside the running executable and hands it to
 * web::installPageProcess, with limits from the shared settings unless the caller gives its own.
 */
#include "app/WebPagesModule.h"

#include "core/Settings.h"
#include "platform/web/host/RemotePage.h"

namespace fs = std::filesystem;

namespace WebPagesModule {

fs::path besideProgram() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the current folder is used instead of the program's
    // folder.
    return (ec ? fs::current_path() : program.parent_path()) / "mochuan-page";
}

void install(const fs::path& program) {
    install(program, Settings::shared().webPageLimits);
}

void install(const fs::path& program, const web::PageLimits& limits) {
    web::installPageProcess(program, limits);
}

}  // namespace WebPagesModule
