// Every nib under resources/nibs loads against the controller registered for
// it on the devices it serves: each outlet and action it names is declared by
// the controller, each outlet the controller requires is there, each class and
// property is known, and each image name is in the manifest.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/kit/UIKit.h"

#include "ui/ScreenRegistry.h"

namespace fs = std::filesystem;

TEST(AllNibs, EveryNibLoadsAgainstItsController) {
    registerScreens();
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
        // A "_iPad" nib serves the tablet, a nib with an "_iPad" sibling the
        // phone, any other nib both devices; each must hold the outlets its
        // controller requires on the devices it serves.
        const bool padNib = name.size() > 5 && name.compare(name.size() - 5, 5, "_iPad") == 0;
        const bool phoneNib = !padNib && Nib::controllers().count(name + "_iPad") > 0;
        for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
            if ((padNib && idiom != UIUserInterfaceIdiomPad) || (phoneNib && idiom != UIUserInterfaceIdiomPhone))
                continue;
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
