#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

// Collects every message the toolkit's message output would print, as
// "type [category] text", in order, while it lives. Messages may come from
// any thread (the click's file work writes its debug line on a worker).
class MessageCapture
{
public:
    MessageCapture()
    {
        QMutexLocker locker(&s_mutex);
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

    QStringList messages() const
    {
        QMutexLocker locker(&s_mutex);
        return s_messages;
    }

    // Only the debug messages: the offscreen platform adds warnings of its own.
    QStringList debugMessages() const
    {
        return messages().filter(QRegularExpression(QStringLiteral("^debug ")));
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
        const char *name = type >= 0 && type <= QtInfoMsg ? names[type] : "?";
        QMutexLocker locker(&s_mutex);
        s_messages.append(QStringLiteral("%1 [%2] %3")
                              .arg(QLatin1String(name),
                                   QLatin1String(context.category ? context.category : "(none)"),
                                   text));
    }

    inline static QMutex s_mutex;
    inline static QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
