#pragma once
// The event log "Varnelo.log": a plain-text file to which the search appends a line for each
// head-run range, each failing head read and each failure inside a comparison. Kept open while
// the program runs and flushed after every line. Each line is the local time
// ("yyyy-MM-dd hh:mm:ss"), a tab and the message.

#include <QFile>
#include <QString>
#include <QStringList>
#include <mutex>

class EventLog {
public:
    // The usual place: "Varnelo.log" in the program's folder of the per-user data folder
    // (~/.local/share/Varnelo/Varnelo.log).
    static QString DefaultPath();

    // Opens (creating its folder when needed) the log at path for appending; closes any log
    // open before. False when it cannot be opened or is not a regular file (a FIFO is never
    // waited on); writing then does nothing.
    bool Open(const QString& path = DefaultPath());
    void Close();
    bool IsOpen() const;
    QString Path() const;

    // Appends one line and flushes it. Line breaks inside the message become blanks. Never
    // throws; does nothing when the log is not open. Any thread may write: lines are whole.
    void Write(const QString& message);
    // Appends several lines (each as Write does, after prefix) and flushes them once.
    void WriteLines(const QStringList& messages, const QString& prefix = QString());

private:
    void close();

    mutable std::mutex m_mutex;
    QFile m_file;
};

// The program's event log (opened by the main window's Init; tests open a temporary one).
EventLog& eventLog();
