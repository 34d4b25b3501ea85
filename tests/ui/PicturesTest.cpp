// Every picture the application names has its files: each name of the
// manifest, each image a nib names and each picture name written in the
// sources (app/, core/, ui/) has resources/images/NAME.png at its size in
// points and NAME@2x.png at twice that, and its drawing in
// resources/images/src/NAME.svg (scripts/images makes the pictures from it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/kit/UIKit.h"

namespace fs = std::filesystem;

namespace {

fs::path images() { return Resources::directory() / "images"; }

std::map<std::string, CGSize> manifest() {
    std::ifstream in(images() / "manifest.json");
    std::map<std::string, CGSize> sizes;
    const nlohmann::json listed = nlohmann::json::parse(in);
    for (auto& [name, size] : listed.items())
        sizes[name] = CGSize{size.at(0).get<double>(), size.at(1).get<double>()};
    return sizes;
}

std::string withoutPng(std::string name) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    return name;
}

std::string firstWord(const std::string& name) { return name.substr(0, name.find('_')); }

// String literals of the sources that are shaped like a picture name: ending
// in ".png", or a word of letters, digits and "_" whose first part (up to the
// first "_") begins a name of the manifest ("btn_", "nav44_", "ipad_" ...),
// so that keys such as "push_type" are not taken for pictures.
std::map<std::string, std::string> pictureNamesInSources(const std::set<std::string>& firstWords) {
    std::map<std::string, std::string> found;  // name -> where
    const fs::path root = Resources::directory().parent_path();
    const std::regex literal(R"re("([A-Za-z0-9_@]+(?:\.png)?)")re");
    const std::regex outletOrAction(R"(\b(outlet|action)\s*\()");
    for (const char* folder : {"app", "core", "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                const auto code = line.substr(0, line.find("//"));
                if (std::regex_search(code, outletOrAction)) continue;
                for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
                    const std::string text = (*it)[1];
                    const bool png = text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0;
                    const std::string name = withoutPng(text);
                    if (png || (name.find('_') != std::string::npos && firstWords.count(firstWord(name))))
                        found.emplace(name, fs::relative(entry.path(), root).string() + ":" + std::to_string(number));
                }
            }
        }
    }
    return found;
}

}  // namespace

TEST(Pictures, EveryPictureNamedByCodeOrNibsHasItsFiles) {
    const auto sizes = manifest();
    ASSERT_FALSE(sizes.empty());
    std::set<std::string> firstWords;
    for (const auto& [name, size] : sizes) firstWords.insert(firstWord(name));

    // Names with where they were found.
    std::map<std::string, std::string> named;
    for (const auto& [name, size] : sizes) named.emplace(name, "manifest.json");
    for (const auto& entry : fs::directory_iterator(Resources::directory() / "nibs"))
        if (entry.path().extension() == ".json")
            for (const auto& image : Nib::imageNames(entry.path()))
                named.emplace(withoutPng(image), entry.path().filename().string());
    const auto inSources = pictureNamesInSources(firstWords);
    named.insert(inSources.begin(), inSources.end());
    // The scan sees the names the screens are known to use.
    for (const char* name : {"btn_jiaojuan", "btn_two_characters", "btn_book_ddddd", "nav64_iPad", "each_list"})
        EXPECT_TRUE(inSources.count(name)) << name;

    for (const auto& [name, where] : named) {
        SCOPED_TRACE(name + " (" + where + ")");
        auto size = sizes.find(name);
        if (size == sizes.end()) {
            ADD_FAILURE() << "not in manifest.json";
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(images() / "src" / (name + ".svg"))) << "no drawing in src/";
        for (int scale : {1, 2}) {
            const fs::path file = images() / (name + (scale == 2 ? "@2x.png" : ".png"));
            auto picture = UIImage::imageWithContentsOfFile(file);
            if (!picture) {
                ADD_FAILURE() << "no picture " << file.filename();
                continue;
            }
            EXPECT_EQ(picture->pixelWidth(), int(size->second.width) * scale) << file.filename();
            EXPECT_EQ(picture->pixelHeight(), int(size->second.height) * scale) << file.filename();
        }
        // The kit finds it and draws its sharper picture.
        auto image = UIImage::imageNamed(name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), int(size->second.width) * 2);
    }
}
