/*
 * Probes once whether OpenGL is usable, and rebuilds a page's line check boxes from scratch
 * whenever its line count is set.
 */
#include "chartpagesetup.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLayout>
#include <QOffscreenSurface>
#include <QOpenGLContext>

bool chartOpenGlAvailable()
{
    // The probe runs on the first call only and its answer is kept, so the application object must
    // exist by then.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.create();
        // A context that was created can still fail to become current on a surface.
        const bool current = context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return available;
}

QList<QCheckBox *> rebuildLineCheckBoxes(const QList<QCheckBox *> &old, const QVector<LineColor> &colors,
                                         int count, QWidget *contents, QLayout *layout)
{
    constexpr int pitch = 22;
    constexpr int height = 16;
    // The caller's old list dangles from here; it must take the returned one.
    qDeleteAll(old);
    contents->setMinimumHeight(count * pitch);
    QList<QCheckBox *> boxes;
    for (int i = 0; i < count; ++i) {
        auto *box = new QCheckBox;
        // `colors` needs at least `count` entries.
        box->setStyleSheet(colors.at(i).styleSheet());
        box->setText(QString::number(i + 1) + QStringLiteral(" ----------"));
        box->setChecked(true);
        box->setMinimumHeight(height);
        box->setMaximumHeight(height);
        layout->addWidget(box);
        boxes.append(box);
    }
    return boxes;
}
