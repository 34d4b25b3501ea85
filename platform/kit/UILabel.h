#pragma once
// Labels, image views and the activity indicator: views that show something
// and take no touches of their own (user interaction is off by default).

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIFont.h"
#include "platform/kit/UIImage.h"
#include "platform/kit/UIView.h"

enum NSTextAlignment {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
};

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);
    std::string className() const override { return "UILabel"; }

    // An absent text is stored as the empty text.
    const std::string& text() const { return m_text; }
    void setText(const std::optional<std::string>& text);
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& f);
    const UIColor& textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c) { m_textColor = c; }
    const UIColor& highlightedTextColor() const { return m_highlightedColor; }
    void setHighlightedTextColor(const UIColor& c) { m_highlightedColor = c; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; }
    // 0: any number of lines.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int n) { m_lines = n; }
    NSLineBreakMode lineBreakMode() const { return m_breakMode; }
    void setLineBreakMode(NSLineBreakMode m) { m_breakMode = m; }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a) { m_adjusts = a; }

    // The text's size in the label's font: one line when numberOfLines is 1,
    // else wrapped under size.width with at most numberOfLines lines.
    CGSize sizeThatFits(CGSize size) const override;

private:
    std::string m_text;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    UIColor m_highlightedColor = UIColor::whiteColor();
    bool m_highlighted = false;
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    int m_lines = 1;
    NSLineBreakMode m_breakMode = NSLineBreakByTruncatingTail;
    bool m_adjusts = false;
};

class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // initWithImage: the frame takes the image's size.
    explicit UIImageView(std::shared_ptr<UIImage> image);
    std::string className() const override { return "UIImageView"; }

    const std::shared_ptr<UIImage>& image() const { return m_image; }
    void setImage(std::shared_ptr<UIImage> image) { m_image = std::move(image); }
    const std::shared_ptr<UIImage>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<UIImage> image) { m_highlightedImage = std::move(image); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; }
    // The address whose picture this view shows or waits for (set by the image
    // download-and-cache component; empty when the image is a bundle image).
    const std::string& imageAddress() const { return m_address; }
    void setImageAddress(const std::string& address) { m_address = address; }
    // The component's fetch for this view, tied to the view's life: replacing
    // or dropping it (also by destroying the view) cancels that fetch.
    const std::shared_ptr<void>& imageLoad() const { return m_imageLoad; }
    void setImageLoad(std::shared_ptr<void> load) { m_imageLoad = std::move(load); }

    CGSize sizeThatFits(CGSize size) const override;

private:
    std::shared_ptr<UIImage> m_image;
    std::shared_ptr<UIImage> m_highlightedImage;
    bool m_highlighted = false;
    std::string m_address;
    std::shared_ptr<void> m_imageLoad;
};

enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge,
    UIActivityIndicatorViewStyleWhite,
    UIActivityIndicatorViewStyleGray,
};

class UIActivityIndicatorView : public UIView {
public:
    // initWithActivityIndicatorStyle: 37 x 37 for the large style, else 20 x 20.
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    std::string className() const override { return "UIActivityIndicatorView"; }

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s) { m_style = s; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // When set (the default), the indicator is hidden while stopped.
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h);
    const UIColor& color() const { return m_color; }
    void setColor(const UIColor& c) { m_color = c; }

private:
    UIActivityIndicatorViewStyle m_style;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    UIColor m_color = UIColor::grayColor();
};
