/*
 * Decides from the file system whether a content row offers opening or downloading, and builds the
 * phone content row. Each ResourceContent helper starts from the content's address (LJDZ) through
 * DownloadName, or from contentFolderName. The folder checks look under Utility::zengzhiPath(). A
 * null content or a missing address yields nothing or false. The cell calls buttonImage on every
 * setData, so the button reflects the disk when the row is filled and is not updated afterwards.
 */
#include "ui/valueadded/ResourceDownLoadCell.h"

#include <system_error>

#include "core/Utility.h"

namespace fs = std::filesystem;

namespace {

// A folder itself, not a link to one.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder counts as absent. The error_code
    // overload gives a non-directory type instead of throwing when the path cannot be read.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

}  // namespace

namespace ResourceContent {

std::optional<DownloadName> name(const AppreciationContentInfo* content) {
    if (!content || !content->LJDZ) return std::nullopt;
    return DownloadName::fromAddress(*content->LJDZ);
}

bool isMovie(const AppreciationContentInfo* content) {
    auto n = name(content);
    // The suffix must match exactly: ".MP4" does not count as a video here.
    return n && n->suffix == ".mp4";
}

std::optional<fs::path> folder(const AppreciationContentInfo* content) {
    auto n = content ? content->contentFolderName() : std::nullopt;
    if (!n) return std::nullopt;
    return fs::path(Utility::zengzhiPath()) / *n;
}

bool present(const AppreciationContentInfo* content) {
    auto f = folder(content);
    return f && isFolder(*f);
}

std::string buttonImage(const AppreciationContentInfo* content) {
    // The address is read once for both questions.
    const auto n = name(content);
    // This short-circuits: a video gets "btn_open" without touching the disk. Otherwise the name's
    // folderName is looked up under the value-added folder.
    const bool open = n && (n->suffix == ".mp4" || isFolder(fs::path(Utility::zengzhiPath()) / n->folderName));
    return open ? "btn_open" : "btn_download";
}

}  // namespace ResourceContent

std::shared_ptr<UIButton> makeResourceButton() {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setBackgroundColor(UIColor::clearColor());
    // The button starts with "btn_open", and setData replaces the image for each row.
    setResourceButtonImage(*button, "btn_open");
    return button;
}

std::shared_ptr<UILabel> makeResourceTitle(double size) {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setFont(UIFont::boldSystemFontOfSize(size));
    label->setTextColor(UIColor::fromRGB255(69, 69, 69));
    label->setNumberOfLines(0);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

void setResourceButtonImage(UIButton& button, const std::string& image) {
    button.setImageforState(Utility::GetPic(image), UIControlStateNormal);
}

ResourceDownLoadCell::ResourceDownLoadCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    imageBk = std::make_shared<UIImageView>(CGRectZero);
    // When the image is missing, the background stays empty. Caps of 10 keep the corners from
    // stretching.
    if (auto image = Utility::GetPic("list_of_questions"))
        imageBk->setImage(image->stretchableImageWithLeftCapWidthtopCapHeight(10, 10));
    labelName = makeResourceTitle(17);
    btDo = makeResourceButton();
    contentView()->addSubview(imageBk);
    contentView()->addSubview(labelName);
    contentView()->addSubview(btDo);
}

void ResourceDownLoadCell::setData(const std::shared_ptr<AppreciationContentInfo>& content) {
    m_info = content;
    labelName->setText(content ? content->STMC.value_or("") : "");
    setResourceButtonImage(*btDo, ResourceContent::buttonImage(content.get()));
    setNeedsLayout();
}

void ResourceDownLoadCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    imageBk->setFrame(bounds());
    // The title leaves 81 points on the right for the 46-wide button, which sits 15 points from
    // the edge, centred vertically: in a row 320 wide the button starts at x 259.
    labelName->setFrame(CGRectMake(15, 0, w - 81, h));
    btDo->setFrame(CGRectMake(w - 61, (h - 26) / 2, 46, 26));
}
