#pragma once
// The web view's pages are parsed, laid out and drawn by a page process of
// their own, "mochuan-page" beside the program (platform/web/host): the
// program itself never loads litehtml or poppler. A page process that
// cannot be started leaves a short message in each page and is reported
// once on the standard error.

#include <filesystem>

#include "platform/web/host/PageLimits.h"

namespace WebPagesModule {

// The page process's program beside the running program.
std::filesystem::path besideProgram();

// Makes the web views show their pages through `program`, within the limits
// of the settings (Settings::webPageLimits).
void install(const std::filesystem::path& program = besideProgram());
void install(const std::filesystem::path& program, const web::PageLimits& limits);

}  // namespace WebPagesModule
