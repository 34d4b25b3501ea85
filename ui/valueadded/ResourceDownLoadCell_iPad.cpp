/*
 * Builds the tablet content row, which shows two contents side by side. It shares the title and
 * button makers and ResourceContent::buttonImage with the phone row. setData stores both contents
 * and fills each half through fill. A null content blanks its title and hides its button.
 */
#include "ui/valueadded/ResourceDownLoadCell_iPad.h"

#include "ui/valueadded/ResourceDownLoadCell.h"

ResourceDownLoadCell_iPad::ResourceDownLoadCell_iPad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    labelName1 = makeResourceTitle(21);
    labelName2 = makeResourceTitle(21);
    btDo1 = makeResourceButton();
    btDo2 = makeResourceButton();
    line2 = std::make_shared<UILabel>(CGRectZero);
    line3 = std::make_shared<UILabel>(CGRectZero);
    for (auto* line : {line2.get(), line3.get()}) line->setBackgroundColor(UIColor::fromRGB255(214, 214, 214));
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             labelName1, btDo1, labelName2, btDo2, line2, line3})
        contentView()->addSubview(v);
}

void ResourceDownLoadCell_iPad::fill(UILabel& label, UIButton& button,
                                     const std::shared_ptr<AppreciationContentInfo>& content) {
    label.setText(content ? content->STMC.value_or("") : "");
    // Only a non-null content gets a new image. A hidden button keeps its earlier image until it
    // is shown and filled again.
    button.setHidden(!content);
    if (content) setResourceButtonImage(button, ResourceContent::buttonImage(content.get()));
}

void ResourceDownLoadCell_iPad::setData(const std::shared_ptr<AppreciationContentInfo>& left,
                                        const std::shared_ptr<AppreciationContentInfo>& right) {
    info1 = left;
    info2 = right;
    fill(*labelName1, *btDo1, info1);
    fill(*labelName2, *btDo2, info2);
    setNeedsLayout();
}

void ResourceDownLoadCell_iPad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    // The left half repeats the phone layout within w / 2. The right title starts at a fixed 527,
    // which is 512 + 15.
    labelName1->setFrame(CGRectMake(15, 0, w / 2 - 81, h));
    btDo1->setFrame(CGRectMake(w / 2 - 61, (h - 26) / 2, 46, 26));
    labelName2->setFrame(CGRectMake(527, 0, w / 2 - 81, h));
    btDo2->setFrame(CGRectMake(w - 61, (h - 26) / 2, 46, 26));
    line2->setFrame(CGRectMake(511, 0, 1, h));
    // The bottom line spans both halves, or only the left 512 points when there is no right
    // content.
    line3->setFrame(CGRectMake(0, h - 1, info2 ? 1024 : 512, 1));
}
