#ifndef VIEWTHROTTLE_H
#define VIEWTHROTTLE_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Limits how often a view redraws values that arrive faster than a person
// can read them. A request refreshes at once when the last refresh is at
// least one interval old or the view is not on screen (nothing to paint);
// otherwise one refresh is due when the interval ends, and it shows the
// values held at that moment, so the last report always shows. Once the view
// is gone nothing is refreshed.
//
// Lives in the GUI thread, like the view it serves.
class ViewThrottle : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 200;

    ViewThrottle(QWidget *view, std::function<void()> refresh, int intervalMs = defaultIntervalMs,
                 QObject *parent = nullptr);

    void request();

private:
    void refreshNow();

    QPointer<QWidget> view;
    std::function<void()> refresh;
    int intervalMs;
    QElapsedTimer sinceRefresh;
    QTimer due;
};

#endif
