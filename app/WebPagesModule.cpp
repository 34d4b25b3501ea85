#include "app/WebPagesModule.h"

#include <dlfcn.h>

#include <iostream>
#include <memory>
#include <string>

#include "platform/kit/UIWebView.h"

namespace fs = std::filesystem;

namespace WebPagesModule {
namespace {

using MakePage = std::unique_ptr<WebPage> (*)(const WebPageSource&);

struct Module {
    fs::path file;
    bool tried = false;
    MakePage make = nullptr;
};

Module& module() {
    static Module m;
    return m;
}

// Opens the module once; nullptr (reported once) when it cannot be had.
MakePage maker() {
    Module& m = module();
    if (m.tried) return m.make;
    m.tried = true;
    // Kept open for the rest of the process: its pages may outlive any owner.
    void* handle = ::dlopen(m.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        std::cerr << "mochuan: web pages cannot be shown: " << (why ? why : m.file.string()) << "\n";
        return nullptr;
    }
    auto entry = reinterpret_cast<MakePage (*)()>(::dlsym(handle, "mochuan_web_page_maker"));
    m.make = entry ? entry() : nullptr;
    if (!m.make) std::cerr << "mochuan: web pages cannot be shown: " << m.file.string() << " is not the web module\n";
    return m.make;
}

}  // namespace

fs::path besideProgram() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path() : program.parent_path()) / "libmochuan-web.so";
}

void install(const fs::path& file) {
    Module& m = module();
    if (m.file != file) m = Module{file};
    UIWebView::setPageFactory([](const WebPageSource& source) -> std::unique_ptr<WebPage> {
        MakePage make = maker();
        return make ? make(source) : nullptr;
    });
}

bool isLoaded() {
    return module().make != nullptr;
}

}  // namespace WebPagesModule
