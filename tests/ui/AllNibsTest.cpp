// Every nib under resources/nibs loads against the controller registered for
// it: each outlet and action it names is declared by the controller, each
// class and property is known, and each image name is in the manifest.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/kit/UIKit.h"

#if __has_include("ui/ScreenRegistry.h")
#include "ui/ScreenRegistry.h"
#define MOCHUAN_HAVE_SCREEN_REGISTRY 1
#endif

namespace fs = std::filesystem;

TEST(AllNibs, EveryNibLoadsAgainstItsController) {
#ifdef MOCHUAN_HAVE_SCREEN_REGISTRY
    registerScreens();
#endif
    const fs::path dir = Resources::directory() / "nibs";
    std::vector<fs::path> nibs;
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".json") nibs.push_back(e.path());
    std::sort(nibs.begin(), nibs.end());
    for (const auto& file : nibs) {
        const std::string name = file.stem().string();
        SCOPED_TRACE(name);
        for (const auto& image : Nib::imageNames(file))
            EXPECT_TRUE(UIImage::isKnownName(image)) << "image \"" << image << "\" is not in the manifest";
        auto factory = Nib::controllers().find(name);
        if (factory == Nib::controllers().end()) {
            ADD_FAILURE() << "no controller registered for nib " << name;
            continue;
        }
        for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
            Kit::reset(idiom, 7);
            auto controller = factory->second();
            try {
                Nib::load(name, controller.get());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
    Kit::reset();
}
