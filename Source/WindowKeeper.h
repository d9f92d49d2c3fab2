// Opens the main window where placement::choose says, and remembers its size, place and
// maximised state in the settings a moment after the user stops moving or resizing it.
#pragma once

#include <QObject>
#include <QTimer>

#include "WindowPlacement.h"

class QWidget;

class WindowKeeper : public QObject
{
public:
    WindowKeeper(QWidget& window, Settings& settings);

    // Shows the window at its placement (maximised when it was left so).
    void show();
    // Stores a change still waiting for its moment (the window is closing).
    void flush();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    placement::Placement current() const;

    QWidget& window;
    Settings& settings;
    placement::Placement opened;
    QTimer quiet;
};
