#pragma once

// Collects the messages of qDebug, qInfo, qWarning and the log categories while it lives, from any
// thread, and passes them on to the handler that was installed before.

#include <mutex>

#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageLog {
public:
    MessageLog() {
        std::lock_guard<std::mutex> guard(s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> guard(s_mutex);
        s_current = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages() const {
        std::lock_guard<std::mutex> guard(s_mutex);
        return m_messages;
    }
    // Messages of one category (for example "vexa.app") and at least the given severity.
    QStringList messages(const char* category, QtMsgType atLeast) const {
        std::lock_guard<std::mutex> guard(s_mutex);
        QStringList found;
        for (int i = 0; i < m_messages.size(); ++i) {
            if (m_categories[i] == QLatin1String(category) && severity(m_types[i]) >= severity(atLeast)) {
                found << m_messages[i];
            }
        }
        return found;
    }
    // Position of the first message equal to `text`, -1 when there is none.
    int indexOf(const QString& text) const { return messages().indexOf(text); }

private:
    static int severity(QtMsgType type) {
        switch (type) {
            case QtDebugMsg:
                return 0;
            case QtInfoMsg:
                return 1;
            case QtWarningMsg:
                return 2;
            case QtCriticalMsg:
                return 3;
            case QtFatalMsg:
                return 4;
        }
        return 0;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> guard(s_mutex);
            if (s_current != nullptr) {
                s_current->m_messages << message;
                s_current->m_types << type;
                s_current->m_categories << QString::fromLatin1(context.category ? context.category : "");
                previous = s_current->m_previous;
            }
        }
        if (previous != nullptr)
            previous(type, context, message);
    }

    inline static std::mutex s_mutex;
    inline static MessageLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
    QList<QtMsgType> m_types;
    QStringList m_categories;
};
