/*
 * Builds the options column and links it to its screen. The two spin boxes forward edits as
 * loopRangeChanged and the loudness box as matchLoudnessChanged, and the screen reads the values
 * back through the getters. The boxes start with the range 0 to 0, so setDuration is needed for
 * each file before a range can be chosen. While following, a timer reads the followed JackWorker's
 * position every 200 ms. setLocked enables or disables the four controls together.
 */
#include "ui/playbackoptions.h"

#include "session/looprange.h"

#include "audio/engine/jackworker.h"
#include "ui/disabledlook.h"
#include "ui/positiontext.h"
#include "ui/screenlabels.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The style goes through DisabledLook so locked controls show muted text despite the fixed white
// colour.
const QString controlStyle = DisabledLook::appliedTo(QStringLiteral("color: #FFFFFF; padding: 4px"));
const QString positionPrefix = QStringLiteral("Position: ");
constexpr int controlWidth = 250;
constexpr int positionIntervalMs = 200;

QDoubleSpinBox* createSecondsBox(const QString& objectName)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(objectName);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    // With the range 0 to 0, no loop range can be typed until setDuration sets the file's length.
    box->setRange(0.0, 0.0);
    box->setFixedWidth(controlWidth);
    box->setStyleSheet(controlStyle);
    return box;
}

QCheckBox* createCheckBox(const QString& text, const QString& objectName)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(objectName);
    box->setFixedWidth(controlWidth);
    box->setStyleSheet(controlStyle);
    return box;
}
}

PlaybackOptions::PlaybackOptions(QWidget* parent)
    : QWidget(parent)
    , keepPositionBox(createCheckBox(QStringLiteral("Keep position when switching"),
                                     QStringLiteral("keepPositionCheckBox")))
    , loopStartBox(createSecondsBox(QStringLiteral("loopStartSpinBox")))
    , loopEndBox(createSecondsBox(QStringLiteral("loopEndSpinBox")))
    , matchLoudnessBox(createCheckBox(QStringLiteral("Match loudness"), QStringLiteral("matchLoudnessCheckBox")))
    , positionLabel(new QLabel(positionPrefix + PositionText::format(0, 0)))
    , positionTimer(new QTimer(this))
{
    positionLabel->setObjectName(QStringLiteral("positionLabel"));
    positionLabel->setStyleSheet(QStringLiteral("color: white; font-size: 12pt"));
    positionTimer->setInterval(positionIntervalMs);
    connect(positionTimer, &QTimer::timeout, this, &PlaybackOptions::showPosition);
    // Both boxes emit the same signal without arguments, so listeners read both values again.
    for (QDoubleSpinBox* box : {loopStartBox, loopEndBox})
        connect(box, &QDoubleSpinBox::valueChanged, this, &PlaybackOptions::loopRangeChanged);
    connect(matchLoudnessBox, &QCheckBox::toggled, this, &PlaybackOptions::matchLoudnessChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* startCaption = ScreenLabels::createCaption(QStringLiteral("Loop start (s)"), Qt::AlignLeft);
    startCaption->setBuddy(loopStartBox);
    QLabel* endCaption = ScreenLabels::createCaption(QStringLiteral("Loop end (s)"), Qt::AlignLeft);
    endCaption->setBuddy(loopEndBox);
    layout->addWidget(startCaption);
    layout->addWidget(loopStartBox);
    layout->addWidget(endCaption);
    layout->addWidget(loopEndBox);
    layout->addWidget(keepPositionBox);
    layout->addWidget(matchLoudnessBox);
    layout->addWidget(positionLabel);
}

bool PlaybackOptions::keepPosition() const
{
    return keepPositionBox->isChecked();
}

bool PlaybackOptions::matchLoudness() const
{
    return matchLoudnessBox->isChecked();
}

void PlaybackOptions::setDuration(double seconds)
{
    // Rounded up to the fields' tenths so that the end can reach the last frame.
    const double limit = std::ceil(std::max(0.0, seconds) * 10.0) / 10.0;
    // Blocking both boxes keeps setRange and setValue from emitting loopRangeChanged. For example,
    // 12.34 s gives limit ceil(123.4)/10 = 12.4.
    const QSignalBlocker blockStart(loopStartBox);
    const QSignalBlocker blockEnd(loopEndBox);
    loopStartBox->setRange(0.0, limit);
    loopEndBox->setRange(0.0, limit);
    // A start of 0 and an end at the limit cover the whole file.
    loopStartBox->setValue(0.0);
    loopEndBox->setValue(limit);
}

std::pair<std::size_t, std::size_t> PlaybackOptions::loopFrames(int sampleRate, std::size_t frameCount) const
{
    return LoopRange::frames(loopStartSeconds(), loopEndSeconds(), sampleRate, frameCount);
}

double PlaybackOptions::loopStartSeconds() const
{
    return loopStartBox->value();
}

double PlaybackOptions::loopEndSeconds() const
{
    return loopEndBox->value();
}

void PlaybackOptions::followPosition(const JackWorker* worker)
{
    // The worker is not owned: it must outlive the following, since every timer tick reads it.
    // Calling showPosition here updates the label at once instead of after the first 200 ms tick.
    followed = worker;
    showPosition();
    positionTimer->start();
}

void PlaybackOptions::stopFollowingPosition()
{
    // Once followed is cleared, showPosition resets the label to the placeholder.
    positionTimer->stop();
    followed = nullptr;
    showPosition();
}

void PlaybackOptions::setLocked(bool locked, const QString& toolTip)
{
    // The position label is left out so it keeps updating while the controls are locked.
    for (QWidget* control : std::initializer_list<QWidget*>{keepPositionBox, loopStartBox, loopEndBox,
                                                            matchLoudnessBox}) {
        control->setEnabled(!locked);
        // An empty tooltip removes the lock explanation again.
        control->setToolTip(locked ? toolTip : QString());
    }
}

void PlaybackOptions::showPosition()
{
    // Without a worker the rate is 0, which makes format print "--:--.-".
    const int rate = followed ? followed->playbackSampleRate() : 0;
    const std::size_t frame = followed ? followed->playbackPosition() : 0;
    positionLabel->setText(positionPrefix + PositionText::format(frame, rate));
}
