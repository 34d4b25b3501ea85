/*
 * Implements the movie player without any video of its own. MPMoviePlayerController tracks a
 * stopped, playing or paused state; on a fresh play() of an http or https address it spawns the
 * configured external program, and that program's exit, or its failure to start, ends playback
 * with the finish notification. One process-wide Players record holds the program and every
 * argument list that was started. MPMoviePlayerViewController shows the address and a done button,
 * which ends playback as user-exited and dismisses the screen; the two free functions present that
 * screen full screen and find it again in the presentation chain to dismiss it.
 */
#include "platform/media/MPMoviePlayerViewController.h"

#include "platform/kit/NSNotificationCenter.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/media/ExternalProgram.h"

const char* const MPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const MPMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

namespace {

// Shared by every controller: the program set by setExternalPlayer and the argument list of each
// attempted start. A list is recorded before spawn runs, so a start that fails is listed too.
struct Players {
    std::string program;
    std::vector<std::vector<std::string>> started;
};

Players& players() {
    static Players p;
    return p;
}

}  // namespace

MPMoviePlayerController::MPMoviePlayerController(std::shared_ptr<NSURL> contentURL) : m_url(std::move(contentURL)) {}

MPMoviePlayerController::~MPMoviePlayerController() = default;

void MPMoviePlayerController::play() {
    if (m_state == MPMoviePlaybackStatePlaying) return;
    // Resuming from pause only changes the state: it neither starts the program again nor begins a
    // new playback.
    bool resumed = m_state == MPMoviePlaybackStatePaused;
    m_state = MPMoviePlaybackStatePlaying;
    if (resumed) return;
    // Each fresh start gets a new number, and each callback compares it with the value it
    // captured, so an exit from an earlier start is ignored. For example, play, stop, play leaves
    // m_playback at 2, and the first program's exit, which carries 1, does nothing.
    ++m_playback;
    const std::string& program = players().program;
    // Only web addresses go to the player: an argument that starts with the
    // scheme can never be taken for one of its options.
    if (program.empty() || !m_url || (m_url->scheme() != "http" && m_url->scheme() != "https")) return;
    std::vector<std::string> argv{program, m_url->absoluteString()};
    players().started.push_back(argv);
    // The callbacks hold only a weak reference, so a running program does not keep the controller
    // alive. weak_from_this is empty unless a shared_ptr owns the controller, and in that case no
    // callback can ever end playback.
    std::weak_ptr<MPMoviePlayerController> weak = weak_from_this();
    unsigned playback = m_playback;
    bool started = ExternalProgram::spawn(argv, [weak, playback](int status) {
        auto self = weak.lock();
        if (!self || self->m_playback != playback) return;
        // Status 0 counts as the playback ending; any other status, a signal included, counts as
        // an error.
        self->endPlayback(status == 0 ? MPMovieFinishReasonPlaybackEnded : MPMovieFinishReasonPlaybackError);
    });
    // A failed start is reported later from the run loop, so the finish notification is not posted
    // while play() is still running.
    if (!started) {
        RunLoop::main().post([weak, playback] {
            auto self = weak.lock();
            if (self && self->m_playback == playback) self->endPlayback(MPMovieFinishReasonPlaybackError);
        });
    }
}

void MPMoviePlayerController::pause() {
    // Only a playing controller pauses; a stopped one stays stopped.
    if (m_state == MPMoviePlaybackStatePlaying) m_state = MPMoviePlaybackStatePaused;
}

void MPMoviePlayerController::stop() {
    // Because endPlayback returns early when stopped, a program that exits after stop() posts
    // nothing.
    m_state = MPMoviePlaybackStateStopped;
}

void MPMoviePlayerController::endPlayback(MPMovieFinishReason reason) {
    // Stopped means this playback has already ended, which keeps the notification to one per
    // play().
    if (m_state == MPMoviePlaybackStateStopped) return;
    m_state = MPMoviePlaybackStateStopped;
    // Observers may drop the player while they are told.
    auto keep = weak_from_this().lock();
    // The reason is stored as its int value: 0 ended, 1 error, 2 user exited.
    NSNotificationCenter::defaultCenter().postNotificationNameobjectuserInfo(
        MPMoviePlayerPlaybackDidFinishNotification, this,
        {{MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, static_cast<int>(reason)}});
}

void MPMoviePlayerController::setExternalPlayer(std::string program) {
    players().program = std::move(program);
}

const std::string& MPMoviePlayerController::externalPlayer() {
    return players().program;
}

const std::vector<std::vector<std::string>>& MPMoviePlayerController::startedPlayers() {
    return players().started;
}

void MPMoviePlayerController::reset() {
    // Replaces the shared record with an empty one, which clears both the program and the started
    // list.
    players() = Players{};
}

MPMoviePlayerViewController::MPMoviePlayerViewController(std::shared_ptr<NSURL> contentURL)
    : m_player(std::make_shared<MPMoviePlayerController>(std::move(contentURL))) {}

void MPMoviePlayerViewController::loadView() {
    CGRect screen = UIScreen::mainScreen().bounds();
    auto view = std::make_shared<UIView>(screen);
    view->setBackgroundColor(UIColor::blackColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // The label is 120 points tall, centred vertically, with 20-point margins on each side; on a
    // 320 by 480 screen its frame is (20, 180, 280, 120).
    m_label = std::make_shared<UILabel>(CGRectMake(20, screen.size.height / 2 - 60, screen.size.width - 40, 120));
    m_label->setText(m_player->contentURL() ? m_player->contentURL()->absoluteString() : std::string());
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_label->setNumberOfLines(0);
    m_label->setFont(UIFont::systemFontOfSize(14));
    m_label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleBottomMargin);
    view->addSubview(m_label);

    m_done = UIButton::buttonWithType(UIButtonTypeCustom);
    m_done->setFrame(CGRectMake(10, 24, 60, 32));
    m_done->setTitleforState("完成", UIControlStateNormal);
    m_done->setTitleColorforState(UIColor::whiteColor(), UIControlStateNormal);
    m_done->addTargetactionforControlEvents(this, &MPMoviePlayerViewController::OnDone, UIControlEventTouchUpInside);
    view->addSubview(m_done);
    setView(view);
}

void MPMoviePlayerViewController::OnDone(UIButton*) {
    // Keeps this screen alive until the method returns, since observers of the notification may
    // drop their hold on it.
    auto keep = weak_from_this().lock();
    m_player->endPlayback(MPMovieFinishReasonUserExited);
    // Like the platform's own player: the screen goes even when nobody listens.
    if (presentingViewController()) dismissViewControllerAnimatedcompletion(true);
}

namespace {

// Climbs to the outermost parent, then walks its chain of presented controllers and returns the
// first movie player screen found; nullptr when the chain holds none.
MPMoviePlayerViewController* presentedPlayer(UIViewController& presenter) {
    UIViewController* c = &presenter;
    while (c->parentViewController()) c = c->parentViewController();
    for (UIViewController* p = c->presentedViewController(); p; p = p->presentedViewController())
        if (auto* player = dynamic_cast<MPMoviePlayerViewController*>(p)) return player;
    return nullptr;
}

}  // namespace

void presentMoviePlayerViewControllerAnimated(UIViewController& presenter,
                                              std::shared_ptr<MPMoviePlayerViewController> player) {
    if (!player) return;
    // The style is set to full screen every time, replacing whatever style the caller set.
    player->setModalPresentationStyle(UIModalPresentationFullScreen);
    presenter.presentViewControlleranimatedcompletion(std::move(player), true);
}

void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter) {
    if (MPMoviePlayerViewController* player = presentedPlayer(presenter))
        player->dismissViewControllerAnimatedcompletion(true);
}
