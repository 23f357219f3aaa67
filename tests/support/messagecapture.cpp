/*
 * Routes Qt's messages into a list from construction to destruction, then puts the previous
 * handler back. Qt takes a plain function pointer with no object attached, so the handler is
 * static and the list and its mutex are shared by the whole process. A new capture therefore
 * empties what an earlier one collected.
 */
#include "messagecapture.h"

#include <QMessageLogContext>
#include <QRegularExpression>

QMutex MessageCapture::s_mutex;
QStringList MessageCapture::s_messages;

MessageCapture::MessageCapture()
{
    QMutexLocker locker(&s_mutex);
    s_messages.clear();
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::messages() const
{
    QMutexLocker locker(&s_mutex);
    return s_messages;
}

QStringList MessageCapture::debugMessages() const
{
    return messages().filter(QRegularExpression(QStringLiteral("^debug ")));
}

QString MessageCapture::folderCreatedLine(bool created)
{
    return QStringLiteral("debug [default] 新建目录是否成功 ")
           + (created ? QStringLiteral("true") : QStringLiteral("false"));
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Indexed by QtMsgType, whose values run from debug 0 to info 4, hence info after fatal.
    static const char *const names[] = {"debug", "warning", "critical", "fatal", "info"};
    const char *name = type >= 0 && type <= QtInfoMsg ? names[type] : "?";
    QMutexLocker locker(&s_mutex);
    s_messages.append(QStringLiteral("%1 [%2] %3")
                          .arg(QLatin1String(name),
                               QLatin1String(context.category ? context.category : "(none)"),
                               text));
}
