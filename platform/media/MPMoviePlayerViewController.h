#pragma once
// The movie player. There is no video decoding here: the player screen shows
// the content address and a "完成" button that ends playback; when an external
// player program is configured, play() starts it with the address as its one
// argument (no shell), and its exit ends playback too.
//
// Playback ends once per play(): the player stops and posts
// MPMoviePlayerPlaybackDidFinishNotification on the default notification
// centre, with the MPMoviePlayerController as object and the reason under
// MPMoviePlayerPlaybackDidFinishReasonUserInfoKey. The "完成" button then
// dismisses the player screen when its observer has not done so.
//
//   player = std::make_shared<MPMoviePlayerViewController>(url);
//   NSNotificationCenter::defaultCenter().addObserverselectornameobject(
//       this, [this](const NSNotification& n) { myMovieFinishedCallback(n); },
//       MPMoviePlayerPlaybackDidFinishNotification, player->moviePlayer());
//   player->moviePlayer()->prepareToPlay(); ...->play();
//   presentMoviePlayerViewControllerAnimated(*this, player);
//   ... dismissMoviePlayerViewControllerAnimated(*this);

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/NSURL.h"
#include "platform/kit/UIViewController.h"

class UIButton;
class UILabel;

extern const char* const MPMoviePlayerPlaybackDidFinishNotification;
extern const char* const MPMoviePlayerPlaybackDidFinishReasonUserInfoKey;

enum MPMovieFinishReason {
    MPMovieFinishReasonPlaybackEnded = 0,
    MPMovieFinishReasonPlaybackError = 1,
    MPMovieFinishReasonUserExited = 2,
};

enum MPMoviePlaybackState {
    MPMoviePlaybackStateStopped = 0,
    MPMoviePlaybackStatePlaying = 1,
    MPMoviePlaybackStatePaused = 2,
};

class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController> {
public:
    explicit MPMoviePlayerController(std::shared_ptr<NSURL> contentURL);
    ~MPMoviePlayerController();

    const std::shared_ptr<NSURL>& contentURL() const { return m_url; }
    void prepareToPlay() { m_prepared = true; }
    bool isPreparedToPlay() const { return m_prepared; }
    // Starts playback (and the external player, for an http or https address).
    void play();
    void pause();
    // Stops without a finish report.
    void stop();
    MPMoviePlaybackState playbackState() const { return m_state; }
    bool allowsAirPlay() const { return m_airPlay; }
    void setAllowsAirPlay(bool a) { m_airPlay = a; }

    // Ends the current playback: stops and posts the finish notification
    // (once per play(); nothing when not playing or paused).
    void endPlayback(MPMovieFinishReason reason);

    // The program started by play() with the address ("" : none, the default).
    static void setExternalPlayer(std::string program);
    static const std::string& externalPlayer();
    // Every external player start, as its argument list (tests).
    static const std::vector<std::vector<std::string>>& startedPlayers();
    static void reset();

private:
    std::shared_ptr<NSURL> m_url;
    bool m_prepared = false;
    bool m_airPlay = false;
    MPMoviePlaybackState m_state = MPMoviePlaybackStateStopped;
    unsigned m_playback = 0;  // counts play() calls, so an old player's exit is ignored
};

class MPMoviePlayerViewController : public UIViewController {
public:
    // initWithContentURL:
    explicit MPMoviePlayerViewController(std::shared_ptr<NSURL> contentURL);

    MPMoviePlayerController* moviePlayer() const { return m_player.get(); }

    void loadView() override;
    UILabel* addressLabel() const { return m_label.get(); }
    UIButton* doneButton() const { return m_done.get(); }
    // The "完成" button: the user ends playback.
    void OnDone(UIButton*);

private:
    std::shared_ptr<MPMoviePlayerController> m_player;
    std::shared_ptr<UILabel> m_label;
    std::shared_ptr<UIButton> m_done;
};

// Presents the player screen full screen over the presenter.
void presentMoviePlayerViewControllerAnimated(UIViewController& presenter,
                                              std::shared_ptr<MPMoviePlayerViewController> player);
// Dismisses the player screen shown over the presenter; nothing when none is.
void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter);
