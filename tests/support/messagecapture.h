#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message the toolkit's message output would print, as
// "type [category] text", in order, while it lives. Messages may come from
// any thread (the click's file work writes its debug line on a worker).
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    // Only the debug messages: the offscreen platform adds warnings of its own.
    QStringList debugMessages() const;

    // The debug line a click writes once it has tried to make its folder,
    // as captured here.
    static QString folderCreatedLine(bool created);

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    static QMutex s_mutex;
    static QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
