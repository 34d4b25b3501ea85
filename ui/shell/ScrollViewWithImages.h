#pragma once
// A paging strip of pictures with page dots (the phone store banner). Each
// page shows `OnceShow` pictures side by side; a tap on a picture is reported
// to the delegate with the picture's index.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UIScrollView.h"

class ScrollViewWithImages;

class ScrollViewWithImagesDelegate {
public:
    virtual ~ScrollViewWithImagesDelegate() = default;
    // ClickedAtImageIndex:view: (optional).
    virtual void ClickedAtImageIndexview(int index, ScrollViewWithImages* view) {
        (void)index;
        (void)view;
    }
};

class ScrollViewWithImages : public UIView, public UIScrollViewDelegate {
public:
    explicit ScrollViewWithImages(CGRect frame = CGRectZero);
    ~ScrollViewWithImages() override;
    // Lets nibs name the class "ScrollViewWithImages".
    static void registerNibClass();
    std::string className() const override { return "ScrollViewWithImages"; }

    const std::shared_ptr<UIImageView>& backgroundImageView() const { return m_backgroundImageView; }
    void setBackgroundImageView(std::shared_ptr<UIImageView> v) { m_backgroundImageView = std::move(v); }

    // Not owned.
    ScrollViewWithImagesDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewWithImagesDelegate* d) { m_delegate = d; }

    bool bNOShowPageCtrl() const { return m_bNOShowPageCtrl; }
    void setBNOShowPageCtrl(bool b);

    // setupImagesByArray:backImagesAaary:offset:startPosition:OnceShow:
    // Rebuilds the strip for the picture addresses (an absent address keeps
    // its place with an empty picture), an optional bundle image drawn under
    // each picture, the horizontal inset of each picture, the inset of the
    // strip in the banner and the pictures per page (nothing when below 1).
    void setupImagesByArraybackImagesAaaryoffsetstartPositionOnceShow(
        const std::vector<std::optional<std::string>>& images, const std::optional<std::string>& backImage,
        CGSize offset, CGPoint start, int onceShow);

    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void singleTapGestureCaptured(UITapGestureRecognizer* gesture);

    // The strip and the dots of the last rebuild (nullptr before the first).
    UIScrollView* scrollView() const { return m_scrollView.get(); }
    UIPageControl* pageCtrl() const { return m_pageCtrl.get(); }
    int coutbyonce() const { return m_coutbyonce; }
    int count() const { return m_count; }

private:
    std::shared_ptr<UIImageView> m_backgroundImageView;
    ScrollViewWithImagesDelegate* m_delegate = nullptr;
    bool m_bNOShowPageCtrl = false;
    std::shared_ptr<UIScrollView> m_scrollView;
    std::shared_ptr<UIPageControl> m_pageCtrl;
    int m_coutbyonce = 0;
    int m_count = 0;
};
