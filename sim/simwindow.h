#pragma once

// The simulator's window: the readers heard from so far, the display of the one selected, and a
// log of every decoded line with its raw bytes. It only shows what the server hands it.

#include "sim/readermodel.h"

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace lanvor {

class DisplayView;
struct ReceivedLine;

class SimWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int LogLines = 5000;

    explicit SimWindow(QWidget *parent = nullptr);

    void showLine(const ReceivedLine &received);
    void showLog(const QString &message);
    // Shown in the window title, so each of several simulators can be told apart.
    void setListening(const QStringList &addresses, const QString &codePage);
    void setConnectionCount(int count);

    const ReaderModel &model() const { return m_model; }
    QListWidget *readerList() const { return m_readers; }
    DisplayView *displayView() const { return m_display; }
    QPlainTextEdit *logView() const { return m_log; }
    QCheckBox *followBox() const { return m_follow; }

private:
    void showSelectedReader();
    std::optional<ReaderKey> selectedKey() const;
    void selectReader(const ReaderKey &key);
    void appendLog(const QString &text);

    ReaderModel m_model;
    QListWidget *m_readers = nullptr;
    DisplayView *m_display = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_connections = nullptr;
    QCheckBox *m_follow = nullptr;
    std::optional<ReaderKey> m_lastWritten;
    // The log's end as last shown: a view there follows new entries, one scrolled above it stays.
    int m_logEnd = 0;
};

} // namespace lanvor
