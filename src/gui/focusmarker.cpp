/*
 * Keeps one frame round whichever given button holds the keyboard focus. The event filter on the
 * buttons and the window sets m_keyboard from the reason of a focus change or from a press, then
 * update() places or hides the frame by that flag and the current focus. ModelKeys passes the Tab
 * reason, so arrow keys count as keyboard moves.
 */
#include "gui/focusmarker.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QPushButton>

namespace {
// The model buttons' own green (their hover face), just outside the button.
const QString kFrameStyle = QStringLiteral(
    "#keyboardFocusFrame{border:2px solid #B7D77E;border-radius:12px;background:transparent;}");
constexpr int kFrameMargin = 4;
} // namespace

FocusMarker::FocusMarker(QWidget *window, const QVector<QPushButton *> &buttons)
    : QObject(window)
    , m_window(window)
    , m_buttons(buttons)
    , m_frame(new QFrame(window))
{
    m_frame->setObjectName(QStringLiteral("keyboardFocusFrame"));
    m_frame->setStyleSheet(kFrameStyle);
    // The raised frame covers the button, so clicks have to fall through it.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setFocusPolicy(Qt::NoFocus);
    m_frame->hide();
    for (QPushButton *button : m_buttons)
        button->installEventFilter(this);
    // Presses anywhere on the window, its labels included, reach it here.
    window->installEventFilter(this);
}

bool FocusMarker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason: m_keyboard = true; break;
        case Qt::MouseFocusReason: m_keyboard = false; break;
        default: // back from a menu, a box or another window: as it was
            break;
        }
        update();
        break;
    case QEvent::FocusOut: update(); break;
    case QEvent::MouseButtonPress:
        if (watched == m_window) {
            m_keyboard = false;
            update();
        }
        break;
    default: break;
    }
    // Only watches: true would keep the event from its widget.
    return false;
}

void FocusMarker::update()
{
    for (QPushButton *button : m_buttons) {
        if (m_keyboard && button->hasFocus()) {
            // Both are placed in the window's coordinates: a 172 x 64 button at 100, 420 gets a
            // 180 x 72 frame at 96, 416.
            m_frame->setGeometry(button->geometry().adjusted(-kFrameMargin, -kFrameMargin,
                                                             kFrameMargin, kFrameMargin));
            m_frame->raise();
            m_frame->show();
            return;
        }
    }
    m_frame->hide();
}
