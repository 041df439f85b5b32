#pragma once

// The Traffic window: every line the session handed to a link, one row each (time, reader,
// command, the bytes as --dry-run prints them), newest at the bottom. It follows new lines
// while it is scrolled to the bottom, and copies or saves rows as JSON Lines, the format of
// lanvorw6ctl --log and replay.

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace lanvor {

class ErrorDisplay;
class TrafficRecorder;

// The Save As dialog; nullopt when the operator cancels.
class TrafficFileDialog
{
public:
    virtual ~TrafficFileDialog() = default;
    virtual std::optional<QString> chooseSaveFile(QWidget *parent) = 0;
};

class DesktopTrafficFileDialog : public TrafficFileDialog
{
public:
    std::optional<QString> chooseSaveFile(QWidget *parent) override;
};

class TrafficWindow : public QWidget
{
    Q_OBJECT
public:
    // recorder must outlive the window. dialog and errors may be null: the desktop's file
    // dialog and a warning box stand in.
    explicit TrafficWindow(TrafficRecorder *recorder,
                           TrafficFileDialog *dialog = nullptr,
                           ErrorDisplay *errors = nullptr,
                           QWidget *parent = nullptr);
    ~TrafficWindow() override;

    QTableView *view() const { return m_view; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *copiedNote() const { return m_copied; }

    // The selected rows, or every row when none is selected, as JSON Lines.
    QByteArray selectedJsonLines() const;
    // Puts selectedJsonLines() on the clipboard.
    void copy();
    // Asks for a file and writes every row to it. False when cancelled or when writing failed
    // (the failure is shown).
    bool saveAs();
    // New rows scroll into view; true until the operator scrolls up, again once back down.
    bool isFollowing() const { return m_following; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void onRowsInserted(int first, int last);

    TrafficRecorder *m_recorder = nullptr;
    TrafficFileDialog *m_dialog = nullptr;
    ErrorDisplay *m_errors = nullptr;
    std::unique_ptr<TrafficFileDialog> m_ownDialog;
    QTableView *m_view = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_copied = nullptr; // "Copied 3 lines" until the next line comes
    bool m_following = true;
};

} // namespace lanvor
