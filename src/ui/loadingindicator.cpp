/*
 * Keeps every load an AudioLoader reports in percentByPath and shows one of them, current, in the
 * label and bar. Progress starts a single-shot delay. Its timeout shows the widget only if loads
 * remain. Loaded, failed and cancelled all end a load through onFinished, which hides the widget
 * and stops the delay once no load remains.
 */
#include "ui/loadingindicator.h"

#include "audio/loading/audioloader.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString labelStyle = QStringLiteral("color: white; font-size: 12pt");
const QString barStyle = QStringLiteral(
    "QProgressBar { background: #383961; border: 0.5px solid #67676A; border-radius: 3px; }"
    "QProgressBar::chunk { background: #AEAEB2; border-radius: 3px; }");

} // namespace

LoadingIndicator::LoadingIndicator(QWidget* parent)
    : QWidget(parent), label(new QLabel), bar(new QProgressBar)
{
    setStyleSheet(QStringLiteral("background-color: #383961;"));
    label->setStyleSheet(labelStyle);
    bar->setStyleSheet(barStyle);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 8);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addStretch();

    showDelay.setSingleShot(true);
    showDelay.setInterval(defaultShowDelayMs);
    // The check at timeout matters: loads that finished during the delay have already emptied the
    // hash, so the widget stays hidden.
    connect(&showDelay, &QTimer::timeout, this, [this] {
        if (!percentByPath.isEmpty())
            show();
    });
    hide();
}

void LoadingIndicator::connectTo(AudioLoader* loader)
{
    connect(loader, &AudioLoader::progress, this, &LoadingIndicator::onProgress);
    connect(loader, &AudioLoader::loaded, this, [this](const QString& path) { onFinished(path); });
    connect(loader, &AudioLoader::failed, this, [this](const QString& path) { onFinished(path); });
    connect(loader, &AudioLoader::cancelled, this, &LoadingIndicator::onFinished);
}

void LoadingIndicator::setShowDelay(int milliseconds)
{
    showDelay.setInterval(milliseconds);
}

QString LoadingIndicator::text() const
{
    return label->text();
}

int LoadingIndicator::percent() const
{
    return bar->value();
}

void LoadingIndicator::onProgress(const QString& path, int percent)
{
    // insert overwrites, so a repeated path keeps one entry with its latest percent. The path that
    // reported most recently becomes the one shown.
    percentByPath.insert(path, percent);
    current = path;
    showCurrent();
    // Starting the delay only when it is idle keeps a stream of progress reports from restarting
    // it forever.
    if (isHidden() && !showDelay.isActive())
        showDelay.start();
}

void LoadingIndicator::onFinished(const QString& path)
{
    // A result for a path that never reported progress changes nothing.
    if (!percentByPath.remove(path))
        return;
    if (percentByPath.isEmpty()) {
        showDelay.stop();
        hide();
        return;
    }
    if (path == current) {
        // QHash has no order, so which remaining load is shown next is arbitrary.
        current = percentByPath.constBegin().key();
        showCurrent();
    }
}

void LoadingIndicator::showCurrent()
{
    // value() gives 0 if current has no entry.
    const int percent = percentByPath.value(current);
    label->setText(QStringLiteral("Loading %1... %2 %").arg(QFileInfo(current).fileName()).arg(percent));
    bar->setValue(percent);
}
