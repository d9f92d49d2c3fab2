/*
 * Restores the window's saved placement on construction, then turns its move, resize and state
 * events into delayed writes to the settings. Each event restarts one timer, and both its time-out
 * and a direct flush() go through the same comparison before storing. The rectangle chosen at the
 * start is kept, as the baseline for that comparison and as a fallback size.
 */
#include "WindowKeeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Settings.h"

WindowKeeper::WindowKeeper(QWidget& window_, Settings& settings_)
    : QObject(&window_), window(window_), settings(settings_)
{
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back(s->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea = primary ? primary->availableGeometry()
                                      : QRect(0, 0, placement::preferredWidth, placement::preferredHeight);
    opened = placement::choose(placement::load(settings), screens, primaryArea);
    window.setGeometry(opened.rect);

    // A drag sends a stream of moves and resizes: the settings are written once it has settled.
    quiet.setSingleShot(true);
    // Each event restarts the count: events at 0, 100 and 300 ms give one write at 700 ms.
    quiet.setInterval(400);
    connect(&quiet, &QTimer::timeout, this, [this] { flush(); });
    // Installed after setGeometry, so the opening placement itself does not start the timer.
    window.installEventFilter(this);
}

void WindowKeeper::show()
{
    if (opened.maximised)
        window.showMaximized();
    else
        window.show();
}

placement::Placement WindowKeeper::current() const
{
    const bool maximised = window.isMaximized();
    // A maximised window reports the screen-filling rectangle, so the size it returns to is taken
    // instead.
    QRect normal = maximised ? window.normalGeometry() : window.geometry();
    if (!normal.isValid())
        normal = opened.rect;
    return {normal, maximised};
}

void WindowKeeper::flush()
{
    quiet.stop();
    const placement::Placement now = current();
    // Opening where it was chosen is no change of the user's: nothing is written for it.
    if (now == opened && !placement::load(settings))
        return;
    placement::store(settings, now);
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window && window.isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        quiet.start();
    return QObject::eventFilter(watched, event);
}
