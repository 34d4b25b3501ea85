// Journeys of learning: practice until the day's answer points run out, the
// wrong-answer notebook online and then offline, and a listening exercise
// bought, downloaded, played, answered and handed in.

#include "core/UserMgr.h"
#include "platform/http/HttpClient.h"
#include "tests/journeys/JourneyFixture.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/listening/SpokePlayAudioView.h"
#include "ui/practice/QYMyTestDetailViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"
#include "ui/practice/QuestionView.h"
#include "ui/shell/QYMainViewController.h"

namespace journeys {

namespace {

// The question card on a screen's view (nullptr when none).
QuestionView* cardOn(UIViewController* screen) {
    if (!screen) return nullptr;
    for (const auto& v : screen->view()->subviews())
        if (auto* card = dynamic_cast<QuestionView*>(v.get()); card && !card->isHidden()) return card;
    return nullptr;
}

}  // namespace

// A signed-in student practises 语文 with three answer points (the devserver's
// daily allowance here), answers wrong until none is left, and reads the
// results the screen hands in.
void Journey::practiseUntilPointsRunOut() {
    logInAndChooseModule("student", "student123", ScreenNumber::kTest);
    QYMainViewController* h = home();
    waitFor([&] { return button("语文", h->view().get()) != nullptr; }, "the subjects");
    tap(button("语文", h->view().get()), "the subject 语文");
    waitFor([] { return frontAs<QYTestDetailViewController>() != nullptr; }, "the practice screen");
    auto* practice = frontAs<QYTestDetailViewController>();

    for (int left = 3; left > 0; --left) {
        QuestionView* card = nullptr;
        const size_t asked = size_t(4 - left);  // one question for each point spent, and the first
        waitFor(
            [&] {
                card = cardOn(practice);
                return received("getTestRandom").size() == asked && HttpClient::transfersInFlight() == 0 && card &&
                       card->info() && !card->optionViews().empty() &&
                       practice->labelPoint->text() == std::to_string(left);
            },
            "question " + std::to_string(4 - left) + " with " + std::to_string(left) + " points");
        // A wrong option on purpose.
        const int options = int(card->optionViews().size());
        const int wrong = (card->info()->result + 1) % options;
        tap(card->optionViews()[size_t(wrong)].get(), "a wrong option");
        waitFor([&] { return card->ncurrentSelect() == wrong; }, "the choice");
        tap(practice->navigationItem()->rightBarButtonItem()->customView().get(), "下一题");
    }
    waitFor([] { return Modals::topAlert() && Modals::topAlert()->message() ==
                                                   std::optional<std::string>("当日答题点数已用尽，轻敲确定去看看成绩单~"); },
            "the points-used-up alert");
    EXPECT_EQ(practice->labelPoint->text(), "0");
    answer("确定");
    waitFor([] { return frontAs<QYiTingTestResultViewController>() != nullptr; }, "the results screen");
    auto* results = frontAs<QYiTingTestResultViewController>();
    EXPECT_EQ(results->labelTotal->text(), "总答题数：3道");
    EXPECT_EQ(results->labelRight->text(), "答对题数：0道");
    EXPECT_EQ(results->labelWrong->text(), "答错题数：3道");
    EXPECT_EQ(results->labelSccor->text(), "0分");
    // Every wrong answer was written back as the absolute count left.
    waitFor([this] { return received("setUserPoint").size() == 3; }, "three points writes");
    EXPECT_EQ(received("setUserPoint").back().params.value("point", nlohmann::json()).dump(), "0");
    EXPECT_EQ(server().queryText("SELECT point FROM answer_points WHERE username='student'"), "0");
    EXPECT_GE(toastHistory().size(), 3u);
}

// The demo user's notebook of 语文: the list, one stored question with its
// explanation; then, with the devserver gone, the same notebook from the
// stored reply.
void Journey::notebookOnlineAndOffline() {
    logInFromHome("demo", "demo123");
    auto openNotebook = [&] {
        if (pad()) {
            waitFor([] { return frontAs<QYProfileViewController>() != nullptr; }, "the personal screen");
            tap(frontAs<QYProfileViewController>()->segment4.get(), "the notebook segment");
        } else {
            if (!frontAs<QYProfileViewController>()) openPersonal();
            tap(frontAs<QYProfileViewController>()->btMyWork.get(), "我的错题本");
            waitFor([] { return frontAs<QYMyTestListViewController>() != nullptr; }, "the notebook's subjects");
        }
        waitFor([this] { return button("语文") != nullptr; }, "the subject buttons");
        tap(button("语文"), "the subject 语文");
        waitFor([] { return frontAs<QYMyTestDetailViewController>() != nullptr; }, "the notebook of 语文");
        auto* notebook = frontAs<QYMyTestDetailViewController>();
        waitFor([&] { return !notebook->questions().empty() && HttpClient::transfersInFlight() == 0; },
                "the notebook's questions");
        return notebook;
    };

    auto* notebook = openNotebook();
    EXPECT_EQ(notebook->questions().size(), 1u);
    const auto firstOnline = notebook->questions().front()->qID;
    const auto stored = notebook->questions().size();
    EXPECT_FALSE(received("getUserNotebookList").empty());
    // One question, with its explanation.
    // The first question: its row on the phone, the left half of the first
    // row on the tablet.
    CGPoint first = rowCentre(views<UITableView>(notebook->view().get()).front(), 0);
    if (pad()) first.x /= 2;
    d().tapAt(first);
    waitFor([] { return frontAs<QYTestDetailViewController>() != nullptr; }, "the stored question");
    auto* question = frontAs<QYTestDetailViewController>();
    EXPECT_EQ(question->nfromtype(), 1);
    tap(question->navigationItem()->rightBarButtonItem()->customView().get(), "解析");
    waitFor([&] { return !question->resultView->isHidden() && question->resultView->frame().origin.x == 0; },
            "the explanation panel");
    EXPECT_EQ(question->labelRightWhichOne->text().rfind("答案：", 0), 0u);
    back();
    waitFor([] { return frontAs<QYMyTestDetailViewController>() != nullptr; }, "the notebook again");
    back();
    if (pad()) {
        waitFor([] { return frontAs<QYProfileViewController>() != nullptr; }, "the personal screen");
    } else {
        waitFor([] { return frontAs<QYMyTestListViewController>() != nullptr; }, "the subjects");
        back();
        waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the home screen");
    }

    // Offline: the devserver is gone; the stored reply fills the list.
    server().stop();
    auto* offline = openNotebook();
    EXPECT_EQ(offline->questions().size(), stored);
    EXPECT_EQ(offline->questions().front()->qID, firstOnline);
}

// A listening exercise the demo user does not own: bought on the purchase
// question, downloaded and unpacked, played, every question answered, handed
// in; the results screen tallies them.
void Journey::listeningExercise() {
    logInAndChooseModule("demo", "demo123", ScreenNumber::kTing);
    QYMainViewController* h = home();
    waitFor([&] { return h->tagType() == ScreenNumber::kTing && h->items().size() == 10; },
            "the listening list");
    // The fourth exercise (not the demo user's), a row of its own on the
    // phone, the first of the second row on the tablet.
    UITableView* table = outletAs<UITableView>(h, "tableview");
    if (pad()) {
        UIButton* slot = nullptr;
        waitFor(
            [&] {
                slot = buttonTagged(3, table);
                return slot != nullptr;
            },
            "the fourth exercise's slot");
        tap(slot, "the fourth exercise");
    } else {
        d().tapAt(rowCentre(table, 3));
    }
    answer("购买");
    QYiTingViewController* exercise = nullptr;
    waitFor(
        [&] {
            exercise = frontAs<QYiTingViewController>();
            return exercise && exercise->mPlay() && exercise->mPlay()->player() && HttpClient::transfersInFlight() == 0;
        },
        "the exercise downloaded and unpacked", 60);
    EXPECT_EQ(received("buyIlisten").size(), 1u);
    EXPECT_EQ(server().queryText("SELECT count(*) FROM listening_purchases WHERE username='demo' AND listenid=4"), "1");

    SpokePlayAudioView* bar = exercise->mPlay();
    tap(bar->btPlay(), "play");
    waitFor([&] { return bar->player()->isPlaying(); }, "the audio playing");

    const int questions = int(exercise->info()->testInfos.size());
    ASSERT_GT(questions, 0);
    for (int q = 0; q < questions; ++q) {
        waitFor(
            [&] {
                return exercise->ncurrentpage() == q && size_t(q) < exercise->viewControllers().size() &&
                       exercise->viewControllers()[size_t(q)] &&
                       exercise->viewControllers()[size_t(q)]->optionViews().size() > 1 &&
                       reachable(exercise->viewControllers()[size_t(q)]->optionViews()[1].get());
            },
            "question " + std::to_string(q + 1));
        QuestionView* card = exercise->viewControllers()[size_t(q)].get();
        tap(card->optionViews()[1].get(), "the second option");
        waitFor([&] { return card->ncurrentSelect() == 1; }, "the choice");
        if (q + 1 < questions)
            tap(exercise->navigationItem()->rightBarButtonItem()->customView().get(), "下一题");
    }
    UIButton* handIn = nullptr;
    for (const auto& v : exercise->view()->subviews())
        if (auto* b = dynamic_cast<UIButton*>(v.get()); b && !b->isHidden()) handIn = b;
    tap(handIn, "the hand-in button");
    waitFor([] { return frontAs<QYiTingTestResultViewController>() != nullptr; }, "the results screen");
    auto* results = frontAs<QYiTingTestResultViewController>();
    EXPECT_EQ(results->labelTotal->text(), "总答题数：" + std::to_string(questions) + "道");
}

TEST_F(Journey, PractiseUntilThePointsRunOutOnThePhone) {
    journey("practice", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::practiseUntilPointsRunOut);
}
TEST_F(Journey, PractiseUntilThePointsRunOutOnTheTablet) {
    journey("practice", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::practiseUntilPointsRunOut);
}
TEST_F(Journey, PractiseUntilThePointsRunOutInTheWindow) {
    journey("practice", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::practiseUntilPointsRunOut);
}

TEST_F(Journey, NotebookOnlineAndOfflineOnThePhone) {
    journey("notebook", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::notebookOnlineAndOffline);
}
TEST_F(Journey, NotebookOnlineAndOfflineOnTheTablet) {
    journey("notebook", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::notebookOnlineAndOffline);
}
TEST_F(Journey, NotebookOnlineAndOfflineInTheWindow) {
    journey("notebook", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::notebookOnlineAndOffline);
}

TEST_F(Journey, ListeningExerciseOnThePhone) {
    journey("listening", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::listeningExercise);
}
TEST_F(Journey, ListeningExerciseOnTheTablet) {
    journey("listening", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::listeningExercise);
}
TEST_F(Journey, ListeningExerciseInTheWindow) {
    journey("listening", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::listeningExercise);
}

}  // namespace journeys
