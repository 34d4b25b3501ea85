#pragma once
// The results of one attempt at a set of questions: the score out of 100, the
// number of questions, right and wrong, the accuracy and a stamp above 80 %.
// The figures are computed once when the view loads; the screen sends no
// request and stores nothing. "分享" presents the sharing client's sheet over
// it with a sentence of the figures; the back button pops to the root screen.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

class QYiTingTestResultViewController : public UIViewController {
public:
    // The texts the screen shows for an attempt (0 <= nright <= ntotal).
    struct Figures {
        std::string score, total, right, wrong, accuracy;
        bool stamp = false;
    };
    static Figures figuresFor(int ntotal, int nright);
    // The sentence shared for the label texts shown.
    static std::string shareText(const std::string& score, const std::string& total, const std::string& right,
                                 const std::string& accuracy);

    // The results screen of this device ("QYiTingTestResultViewController" or
    // "QYiTingTestResultViewController_iPad") for an attempt, ready to push.
    static std::shared_ptr<QYiTingTestResultViewController> make(int ntotal, int nright);
    // initWithNibName:bundle:.
    explicit QYiTingTestResultViewController(std::string nibName);
    static void registerNib();

    void setNtotal(int ntotal) { m_ntotal = ntotal; }
    void setNright(int nright) { m_nright = nright; }
    int ntotal() const { return m_ntotal; }
    int nright() const { return m_nright; }

    // Outlets.
    std::shared_ptr<UILabel> labelSccor, labelTotal, labelRight, labelWrong, labelPeric;
    std::shared_ptr<UIImageView> imageTuzhang;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void btOnExit();
    void btOnShare();

private:
    int m_ntotal = 0;
    int m_nright = 0;
};
