#pragma once
// The web view's pages, loaded when the first page is made: HTML and PDF
// documents (litehtml, poppler and the libraries they pull in) live in a
// module beside the program ("libmochuan-web.so"), so that start-up never
// loads them. A module that cannot be opened leaves every page blank and is
// reported once on the standard error.

#include <filesystem>

namespace WebPagesModule {

// The module's file beside the running program.
std::filesystem::path besideProgram();

// Makes the web view's page factory open `module` on first use.
void install(const std::filesystem::path& module = besideProgram());

// Whether the module has been opened (it is opened by the first page).
bool isLoaded();

}  // namespace WebPagesModule
