#pragma once
// Phone row of the resource contents: the content's title over the stretched
// "list_of_questions" background and one button, "btn_open" for a video or a
// content whose folder is present, else "btn_download". The owner sets the
// button's target and tag. ResourceContent holds the file rules that the
// cells and the screen share.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "model/AppreciationInfo.h"
#include "platform/archive/DownloadName.h"
#include "platform/kit/UIKit.h"

namespace ResourceContent {
// The names of the content's file (the last "/" part of its address); nothing
// when the content has no address or the name is refused.
std::optional<DownloadName> name(const AppreciationContentInfo* content);
// A video (suffix exactly ".mp4"): streamed, never stored.
bool isMovie(const AppreciationContentInfo* content);
// The content folder in the value-added folder.
std::optional<std::filesystem::path> folder(const AppreciationContentInfo* content);
// The content folder is there (a folder, not followed through a link).
bool present(const AppreciationContentInfo* content);
// "btn_open" for a video or a present content, else "btn_download".
std::string buttonImage(const AppreciationContentInfo* content);
}  // namespace ResourceContent

class ResourceDownLoadCell : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "ResourceDownLoadCell";

    explicit ResourceDownLoadCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                  std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "ResourceDownLoadCell"; }

    // setData:
    void setData(const std::shared_ptr<AppreciationContentInfo>& content);
    void layoutSubviews() override;

    const std::shared_ptr<AppreciationContentInfo>& info() const { return m_info; }
    std::shared_ptr<UIImageView> imageBk;
    std::shared_ptr<UILabel> labelName;
    std::shared_ptr<UIButton> btDo;

private:
    std::shared_ptr<AppreciationContentInfo> m_info;
};

// The row button of a cell: custom, clear, showing "btn_open" until set.
std::shared_ptr<UIButton> makeResourceButton();
// The title label of a cell: bold system font of `size`, (69, 69, 69), any number of lines.
std::shared_ptr<UILabel> makeResourceTitle(double size);
void setResourceButtonImage(UIButton& button, const std::string& image);
