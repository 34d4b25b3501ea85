#pragma once
// The footer of the paged lists: a grey spinner that turns while the next
// page is loading, over an empty background view, with a small centred label.
//
// Owners make it with frame (0, 0, table width, 22), set it as the table's
// footer view, start the spinner when the user pulls past the last row of a
// list that is not at its end, ask for the next page only while it turns, and
// stop it when the page arrives.

#include <memory>

#include "platform/kit/UILabel.h"
#include "platform/kit/UIView.h"

class LoadingCell : public UIView {
public:
    explicit LoadingCell(CGRect frame);
    std::string className() const override { return "LoadingCell"; }

    const std::shared_ptr<UIActivityIndicatorView>& activityIndicatorView() const { return m_activityIndicatorView; }
    UIView* bgView() const { return m_bgView; }
    const std::shared_ptr<UILabel>& labelShowSthing() const { return m_labelShowSthing; }

    void layoutSubviews() override;

private:
    std::shared_ptr<UIActivityIndicatorView> m_activityIndicatorView;
    UIView* m_bgView = nullptr;  // held by the view tree
    std::shared_ptr<UILabel> m_labelShowSthing;
};
