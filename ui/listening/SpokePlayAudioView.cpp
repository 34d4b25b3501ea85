/*
 * Builds the player bar's controls and drives one AVAudioPlayer for the content URL. setContentURL
 * makes a prepared player, sets the slider range from its position and duration, and starts the
 * polling timer. Each tick copies the player's current time into the slider, and updateValue
 * derives both time labels from the slider's value. Replay sets bstop so the next play makes a
 * fresh player from the start; finishing playback remakes the player, and a failed load drops it.
 * The slider is disabled and only reflects playback.
 */
#include "ui/listening/SpokePlayAudioView.h"

#include <cmath>

#include "core/Utility.h"

namespace {

// Where the slider and the two time labels lie on each device.
struct PlayerBarMetrics {
    CGRect slider;
    CGFloat endLabelX;
};
// Each device's labels sit beside its slider. Phone: the elapsed label spans x -5 to 40 (50 - 55,
// width 45) and the remaining label starts at 275, 5 points past the slider's end at 270. Pad: 310
// to 355, and 831, 10 points past 821.
constexpr PlayerBarMetrics kPhone{{{50, 6}, {220, 15}}, 275};
constexpr PlayerBarMetrics kPad{{{365, 34}, {456, 15}}, 365 + 456 + 10};

// A custom button half the size of its image, at (x, y).
std::shared_ptr<UIButton> halfSizeButton(CGFloat x, CGFloat y, const std::shared_ptr<UIImage>& image) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // A missing image gives a 0 x 0 button rather than a failure.
    const CGSize size = image ? image->size() : CGSizeZero;
    // A 100 x 60 image gives a 50 x 30 button.
    button->setFrame(CGRectMake(x, y, size.width / 2, size.height / 2));
    return button;
}

std::shared_ptr<UILabel> timeLabel(CGRect frame, NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(frame);
    label->setTextAlignment(alignment);
    label->setFont(UIFont::systemFontOfSize(11));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

}  // namespace

std::string SpokePlayAudioView::timeText(double seconds) {
    // Written as !(seconds > 0), so zero and NaN also take this branch.
    if (!(seconds > 0) || !std::isfinite(seconds)) return "00:00";
    // Within an hour (0 ... 3599), so the digits always fit.
    const int whole = static_cast<int>(std::fmod(std::floor(seconds), 3600.0));
    const int minutes = whole / 60 % 60, rest = whole % 60;
    // Five characters and the terminator fit in the 8-byte buffer.
    char text[8] = {char('0' + minutes / 10), char('0' + minutes % 10), ':', char('0' + rest / 10),
                    char('0' + rest % 10), 0};
    return text;
}

SpokePlayAudioView::SpokePlayAudioView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::fromRGB255(254, 254, 254));
    setOpaque(true);
    const PlayerBarMetrics& m = UIDevice::currentDevice().isPad() ? kPad : kPhone;

    // The three buttons use the same coordinates on both devices; only the slider and the labels
    // differ per device.
    auto replay = Utility::GetPic("btn_replay");
    m_btStop = halfSizeButton(57, 30, replay);
    m_btStop->setImageforState(replay, UIControlStateNormal);
    m_btStop->addTargetactionforControlEvents(this, &SpokePlayAudioView::btOnStop, UIControlEventTouchUpInside);
    addSubview(m_btStop);

    auto play = Utility::GetPic("btn_play");
    m_btPlay = halfSizeButton(144, 30, play);
    m_btPlay->setBackgroundImageforState(play, UIControlStateNormal);
    m_btPlay->addTargetactionforControlEvents(this, &SpokePlayAudioView::btOnPlay, UIControlEventTouchUpInside);
    addSubview(m_btPlay);

    auto subtitle = Utility::GetPic("btn_subtitle");
    m_buttonText = halfSizeButton(228, 30, subtitle);
    m_buttonText->setImageforState(subtitle, UIControlStateNormal);
    // No target is added here, so a tap does nothing until the owner attaches its action.
    m_buttonText->setBackgroundColor(UIColor::clearColor());
    addSubview(m_buttonText);

    m_slider = std::make_shared<UISlider>(m.slider);
    m_slider->setThumbImageforState(Utility::GetPic("square_block"), UIControlStateNormal);
    auto track = Utility::GetPic("square_scroll_bar");
    m_slider->setMinimumTrackImageforState(track, UIControlStateNormal);
    m_slider->setMaximumTrackImageforState(track, UIControlStateNormal);
    m_slider->setEnabled(false);  // shows progress only
    addSubview(m_slider);

    const CGRect s = m.slider;
    m_labelTimeBegin = timeLabel(CGRectMake(s.origin.x - 55, s.origin.y, 45, s.size.height), NSTextAlignmentRight);
    addSubview(m_labelTimeBegin);
    m_labelTimeEnd = timeLabel(CGRectMake(m.endLabelX, s.origin.y, 45, s.size.height), NSTextAlignmentLeft);
    addSubview(m_labelTimeEnd);
}

SpokePlayAudioView::~SpokePlayAudioView() {
    // The timer's closure captures the raw this, so it must be invalidated before the bar goes
    // away.
    stopTimer();
    if (m_player) m_player->setDelegate(nullptr);
}

// ---- Loading ----

void SpokePlayAudioView::makePlayer() {
    // Detaches the old player first: shared ownership may keep it alive, and it would otherwise
    // still report to this bar.
    if (m_player) m_player->setDelegate(nullptr);
    m_player.reset();
    // Only a file URL is loaded; nullptr or any other URL leaves no player, and the bar is inert.
    if (m_contentURL && m_contentURL->isFileURL())
        m_player = AVAudioPlayer::initWithContentsOfURL(m_contentURL->filePath());
    if (!m_player) return;
    m_player->prepareToPlay();
    m_player->setDelegate(this);
}

void SpokePlayAudioView::setContentURL(std::shared_ptr<NSURL> url) {
    m_contentURL = std::move(url);
    makePlayer();
    // Starts from the new player's position, or 0 without a player.
    const float start = m_player ? float(m_player->currentTime()) : 0.0f;
    // The maximum first: the value is held inside the range.
    m_slider->setMinimumValue(start);
    // Without a player the duration is 0, so the range is 0 to 0.
    m_slider->setMaximumValue(float(duration()));
    m_slider->setValue(start);
    updateValue();
    // The timer runs even without a player; timer() then returns at once.
    startTimer();
}

void SpokePlayAudioView::startTimer() {
    stopTimer();
    // Stopping first keeps at most one repeating timer alive.
    m_timer = RunLoop::main().scheduleTimer(kTimerInterval, true, [this] { timer(); });
}

void SpokePlayAudioView::stopTimer() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

// ---- Buttons ----

void SpokePlayAudioView::btOnPlay(UIButton*) {
    // bstop starts true, so the first play also goes through setContentURL: a fresh player, a
    // reset slider and a restarted timer.
    if (bstop) {
        setContentURL(m_contentURL);  // from the beginning
        bstop = false;
    }
    // A tap while playing pauses; the position is kept for the next tap.
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        m_btPlay->setBackgroundImageforState(Utility::GetPic("btn_play"), UIControlStateNormal);
        return;
    }
    // Without a player, or when play fails, the button keeps its play image.
    if (!m_player || !m_player->play()) return;
    m_btPlay->setBackgroundImageforState(Utility::GetPic("btn_switch"), UIControlStateNormal);
    // Played again after the owner's stop: the progress follows again.
    if (!timerRunning()) startTimer();
}

void SpokePlayAudioView::btOnStop(UIButton*) {
    if (m_player) m_player->stop();
    // The display shows 00:00 and the full duration; the player itself is only remade on the next
    // play.
    bstop = true;
    m_labelTimeBegin->setText(timeText(0));
    m_labelTimeEnd->setText(timeText(duration()));
    m_slider->setMaximumValue(float(duration()));
    m_slider->setValue(0);
    // Also ends the timer, so the slider no longer moves.
    stop();
}

void SpokePlayAudioView::stop() {
    stopTimer();
    if (m_player) m_player->stop();
}

// ---- Progress ----

void SpokePlayAudioView::timer() {
    // Ticks while paused, stopped or inert change nothing, so the slider holds its value.
    if (!m_player || !m_player->isPlaying()) return;
    m_slider->setValue(float(m_player->currentTime()));
    updateValue();
}

void SpokePlayAudioView::updateValue() {
    // Both labels come from the slider value, so together they add up to the duration. With
    // duration 125 and value 30, they read "00:30" and "01:35".
    const double value = m_slider->value();
    m_labelTimeBegin->setText(timeText(value));
    m_labelTimeEnd->setText(timeText(duration() - value));
}

void SpokePlayAudioView::audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer*, bool) {
    m_btPlay->setBackgroundImageforState(Utility::GetPic("btn_play"), UIControlStateNormal);
    // The new player is back at the start and ready to play again; bstop stays false, so the next
    // play does not remake it.
    makePlayer();
    m_slider->setValue(m_player ? float(m_player->currentTime()) : 0.0f);
    updateValue();
}

void SpokePlayAudioView::audioPlayerDidLoad(AVAudioPlayer* player, bool ok) {
    // Ignores reports from a player that has already been replaced.
    if (player != m_player.get()) return;
    // For a file that is not audio the player is dropped, the duration falls to 0, and the slider
    // range and both labels read zero.
    if (!ok) {
        m_player->setDelegate(nullptr);
        m_player.reset();
        m_btPlay->setBackgroundImageforState(Utility::GetPic("btn_play"), UIControlStateNormal);
    }
    m_slider->setMaximumValue(float(duration()));
    updateValue();
}
