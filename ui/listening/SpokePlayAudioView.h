#pragma once
// The audio player bar (98 points high) at the bottom of the listening
// exercise screen: replay, play/pause, the subtitle button (whose action is
// the owner's), a progress slider the user cannot drag, and the elapsed and
// remaining times. It plays one local file and polls the player with a
// repeating 0.5-second timer of the main run loop while a file is loaded.
//
// The bar owns its player and its timer; destroying it invalidates the timer
// and drops the player, so no callback reaches it afterwards. The owner calls
// stop() when its screen goes away; a later play starts the timer again.

#include <memory>
#include <string>

#include "platform/kit/NSURL.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/media/AVAudioPlayer.h"

class SpokePlayAudioView : public UIView, public AVAudioPlayerDelegate {
public:
    static constexpr CGFloat kHeight = 98;
    static constexpr double kTimerInterval = 0.5;

    // initWithFrame:.
    explicit SpokePlayAudioView(CGRect frame);
    ~SpokePlayAudioView() override;
    std::string className() const override { return "SpokePlayAudioView"; }

    // The "mm:ss" form of a number of seconds: whole minutes modulo 60 and
    // whole seconds modulo 60, two digits each (125.6 -> "02:05", an hour
    // wraps round to "00:00"). Negative or undefined times read "00:00".
    static std::string timeText(double seconds);

    // The audio file's file URL; setting it loads a new player (nullptr, a
    // non-file URL or a file that is no audio gives no player).
    const std::shared_ptr<NSURL>& contentURL() const { return m_contentURL; }
    void setContentURL(std::shared_ptr<NSURL> url);
    // The subtitle button; the owner adds its own target and action.
    const std::shared_ptr<UIButton>& buttonText() const { return m_buttonText; }

    // Stops the timer and the player (which keeps its position).
    void stop();

    // Button actions.
    void btOnStop(UIButton* sender);
    void btOnPlay(UIButton* sender);
    // The timer's callback and the refresh of the two time labels.
    void timer();
    void updateValue();

    // AVAudioPlayerDelegate.
    void audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer* player, bool flag) override;
    // A player still loading when made has read its file: the slider and the
    // times take its duration; a file found to be no audio leaves no player.
    void audioPlayerDidLoad(AVAudioPlayer* player, bool ok) override;

    // Read-only state for the owner's tests.
    AVAudioPlayer* player() const { return m_player.get(); }
    // The player itself, for telling a player made anew from the one kept
    // (a freed player's address may be reused by the next one).
    std::weak_ptr<AVAudioPlayer> playerRef() const { return m_player; }
    UIButton* btStop() const { return m_btStop.get(); }
    UIButton* btPlay() const { return m_btPlay.get(); }
    UISlider* mSlider() const { return m_slider.get(); }
    UILabel* labelTimeBegin() const { return m_labelTimeBegin.get(); }
    UILabel* labelTimeEnd() const { return m_labelTimeEnd.get(); }
    bool timerRunning() const { return m_timer && m_timer->isValid(); }

private:
    // A new prepared player of contentURL with this bar as its delegate.
    void makePlayer();
    void startTimer();
    void stopTimer();
    double duration() const { return m_player ? m_player->duration() : 0; }

    std::shared_ptr<NSURL> m_contentURL;
    std::shared_ptr<AVAudioPlayer> m_player;
    std::shared_ptr<UIButton> m_btStop, m_btPlay, m_buttonText;
    std::shared_ptr<UISlider> m_slider;
    std::shared_ptr<UILabel> m_labelTimeBegin, m_labelTimeEnd;
    std::shared_ptr<Timer> m_timer;
    // The next play first makes a new player from contentURL.
    bool bstop = true;
};
