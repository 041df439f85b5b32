#pragma once

// The simulator's window: the readers heard from so far, the display of the one selected, and a
// log of every decoded line with its raw bytes. It only shows what the server hands it.

#include "sim/readermodel.h"

#include <QMainWindow>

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
    void setListening(const QString &address);
    void setConnectionCount(int count);

    const ReaderModel &model() const { return m_model; }
    QListWidget *readerList() const { return m_readers; }
    DisplayView *displayView() const { return m_display; }
    QPlainTextEdit *logView() const { return m_log; }

private:
    void showSelectedReader();
    std::optional<ReaderKey> selectedKey() const;

    ReaderModel m_model;
    QListWidget *m_readers = nullptr;
    DisplayView *m_display = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_connections = nullptr;
};

} // namespace lanvor
