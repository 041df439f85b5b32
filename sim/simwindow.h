#pragma once

// The simulator's window: the readers heard from so far, the display of the one selected, and a
// log of every decoded line with its raw bytes. It only shows what the server hands it.

#include "protocol/readermodel.h"

#include <QMainWindow>
#include <QSet>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QSplitter;

namespace lanvor {

class CodePage;
class DisplayView;
struct ReceivedLine;

class SimWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int LogLines = 5000;
    // Beside the utility, whose window opens at (233, 127) and is about 420 pixels wide.
    static constexpr QPoint DesignedPosition{680, 127};

    explicit SimWindow(QWidget *parent = nullptr);
    ~SimWindow() override;

    void showLine(const ReceivedLine &received);
    void showLog(const QString &message);
    // Shown in the window title, so each of several simulators can be told apart; codePage is
    // also chosen in the code page list.
    void setListening(const QStringList &addresses, const QString &codePage);
    // The code page the window reads texts in, the locale's until the operator or
    // setListening() chooses another. Texts already received are read again in it.
    void setCodePage(const QString &name);
    const CodePage &codePage() const { return *m_codePage; }
    void setConnectionCount(int count);

    const ReaderModel &model() const { return m_model; }
    QListWidget *readerList() const { return m_readers; }
    DisplayView *displayView() const { return m_display; }
    QPlainTextEdit *logView() const { return m_log; }
    QCheckBox *followBox() const { return m_follow; }
    QComboBox *codePageList() const { return m_codePages; }

private:
    void showSelectedReader();
    static ReaderKey itemKey(const QListWidgetItem *item);
    std::optional<ReaderKey> selectedKey() const;
    QListWidgetItem *findReader(const ReaderKey &key) const;
    void selectReader(const ReaderKey &key);
    // Whether the list must say which bus each reader is on: more than one listener.
    bool namesBuses() const;
    QString readerLabel(const ReaderKey &key, bool always = false) const;
    void relabelReaders();
    void appendLog(const QString &text);
    void updateTitle();

    ReaderModel m_model;
    QSplitter *m_top = nullptr;
    QListWidget *m_readers = nullptr;
    DisplayView *m_display = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_connections = nullptr;
    QCheckBox *m_follow = nullptr;
    QComboBox *m_codePages = nullptr;
    std::unique_ptr<CodePage> m_codePage;
    QStringList m_addresses;
    QSet<QString> m_listensHeard;
    std::optional<ReaderKey> m_lastWritten;
    // The log's end as last shown: a view there follows new entries, one scrolled above it stays.
    int m_logEnd = 0;
};

} // namespace lanvor
