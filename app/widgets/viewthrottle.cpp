/*
 * Merges bursts of requests into spaced calls of the refresh callback, using one single-shot
 * timer.
 */
#include "viewthrottle.h"

ViewThrottle::ViewThrottle(QWidget *view, std::function<void()> refresh, int intervalMs, QObject *parent)
    : QObject(parent), view(view), refresh(std::move(refresh)), intervalMs(intervalMs)
{
    due.setSingleShot(true);
    connect(&due, &QTimer::timeout, this, &ViewThrottle::refreshNow);
}

void ViewThrottle::request()
{
    if (due.isActive())
        return;
    // With a 200 ms interval and a refresh 150 ms ago, 50 ms are left; before the first refresh,
    // none.
    const qint64 left = sinceRefresh.isValid() ? intervalMs - sinceRefresh.elapsed() : 0;
    if (!view)
        return;
    if (left <= 0 || !view->isVisible())
        refreshNow();
    else
        due.start(int(left));
}

void ViewThrottle::refreshNow()
{
    due.stop();
    if (!view)
        return;
    sinceRefresh.start();
    refresh();
}
