#pragma once
// The practice-test screen of one subject. Practice mode (nfromtype 0): reads
// the user's daily answer points, shows one random question at a time on a
// question card, judges the choice on "下一题" (three right in a row add a
// point, a wrong answer takes one, never below zero; the absolute count is
// written back), adds the question to the notebook, slides in the
// explanation panel and hands the tally to the results screen. Notebook mode
// (nfromtype 1): one stored question with "解析", nothing counted or sent.
// A failed points or question read is said, and "下一题" asks for it again;
// a failed points write is not said.
//
// The screen owns its requests (a new one replaces and so cancels the one
// before, and leaving the screen cancels them), except the notebook
// additions: each one runs on to the server when replaced or when the screen
// goes, since the user was told it was added. Nothing is sent while nobody is
// signed in but the question request.

#include <memory>
#include <string>

#include "model/TestInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/practice/QuestionView.h"

class NetWorkAddWrongTest;
class NetWorkGetRandomTest;
class NetWorkGetUserTestPoint;
class NetWorkSetUserTestPoint;

class QYTestDetailViewController : public UIViewController,
                                   public NetWorkDelegate,
                                   public QuestionViewDelegate,
                                   public UIAlertViewDelegate {
public:
    // Alert tags.
    enum : int { kAlertPointsUsedUp = 100, kAlertNoPointsToday = 101 };
    // nfromtype.
    enum : int { kPractice = 0, kNotebook = 1 };
    static constexpr double kPanelSlide = 0.5;

    // The screen of this device ("QYTestDetailViewController" or
    // "QYTestDetailViewController_iPad"): practice of subject `ntype`, or
    // with `fromTestinfo` and nfromtype 1 the notebook's stored question.
    static std::shared_ptr<QYTestDetailViewController> make(int ntype, int nfromtype = kPractice,
                                                            std::shared_ptr<TestInfo> fromTestinfo = nullptr);
    // initWithNibName:bundle:.
    explicit QYTestDetailViewController(std::string nibName);
    ~QYTestDetailViewController() override;
    static void registerNib();

    // Subject code 1-9 -> "语文" ... "政治"; "" for any other code.
    static std::string getNavShowTitleBy(int ntype);
    // The option label and the text, "%@ %@" ("其他." beyond "E.").
    static std::string getAnswersByCount(const std::string& text, int index);

    void setNtype(int ntype) { m_ntype = ntype; }
    void setNfromtype(int nfromtype) { m_nfromtype = nfromtype; }
    void setFromTestinfo(std::shared_ptr<TestInfo> info) { m_fromTestinfo = std::move(info); }
    int ntype() const { return m_ntype; }
    int nfromtype() const { return m_nfromtype; }
    const std::shared_ptr<TestInfo>& fromTestinfo() const { return m_fromTestinfo; }

    // Outlets.
    std::shared_ptr<UIView> resultView;
    std::shared_ptr<UIScrollView> resultScroll;  // inside the panel, holding its two labels
    std::shared_ptr<UILabel> labelRightWhichOne;
    std::shared_ptr<UILabel> labelExplan;
    std::shared_ptr<UIScrollView> contentView;
    std::shared_ptr<UILabel> labelPoint;
    std::shared_ptr<UIButton> bt1, bt2, bt3;
    std::shared_ptr<UIView> viewbottom;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void btOnExit();
    void btOnNext();
    void OnParse(UIButton* sender);
    void btOnExplan();
    void OnAddWrong(UIButton* sender);
    void OnTestEnd(UIButton* sender);

    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;
    // UIAlertViewDelegate: the two points alerts.
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) override;
    // QuestionViewDelegate: nothing to do on a choice.
    void answerselctByIndex(QuestionView*, int) override {}

    // Read-only state for tests.
    QuestionView* viewqqqq() const { return m_viewqqqq.get(); }
    int ntotal() const { return m_ntotal; }
    int nright() const { return m_nright; }
    CGFloat fhTotal() const { return m_fhTotal; }

protected:
    // The results screen for a tally (nullptr: none is opened).
    virtual std::shared_ptr<UIViewController> makeResultViewController(int ntotal, int nright);

private:
    bool isPad() const;
    bool signedIn() const;
    CGFloat width() const;
    // The question on the card of the last successful question request (nullptr: none).
    std::shared_ptr<TestInfo> currentQuestion() const;
    int& runningCount();

    void Req();
    void ReqUserPoint();
    void ReqSetUserPoint();
    void initView();
    void initFromPersonCenter();
    void LayoutExplainByExplain(const std::string& answer, const std::optional<std::string>& explain);
    void tallyCard();
    void showPointsAlert(const char* message, int tag);

    int m_ntype = 0;
    int m_nfromtype = kPractice;
    std::shared_ptr<TestInfo> m_fromTestinfo;
    std::shared_ptr<QuestionView> m_viewqqqq;

    std::unique_ptr<NetWorkGetUserTestPoint> m_netWorkGetUserTestPoint;
    std::unique_ptr<NetWorkSetUserTestPoint> m_netWorkSetUserTestPoint;
    std::unique_ptr<NetWorkGetRandomTest> m_netWorkGetRandomTest;
    std::unique_ptr<NetWorkAddWrongTest> m_netWorkAddWrongTest;

    int ncurrentrightcount = 0;
    int m_ntotal = 0;
    int m_nright = 0;
    CGFloat m_fhTotal = 0;
    // The running count while no points request exists (nobody signed in).
    int m_noPoints = 0;
    // What "下一题" asks again after a failure.
    enum class Retry { None, Points, Question };
    Retry m_retry = Retry::None;
};
