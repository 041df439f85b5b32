#pragma once

// "Emergency...": one message (and title, install text, mode, icon) on every door, a group's
// doors or the selected rows, until ended, for some minutes or until a time. Each text counts
// its bytes on the wire as the main window's fields do; what would not reach the reader as
// typed keeps the dialog open with the reason.

#include "app/site/takeoverrequest.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lanvor {

class CodePage;
class SiteSession;

class TakeoverDialog : public QDialog
{
    Q_OBJECT
public:
    // session must outlive the dialog; selected: the table's selected doors.
    TakeoverDialog(const SiteSession &session,
                   const QList<int> &selected,
                   const PictureOptions &pictures,
                   QWidget *parent = nullptr);
    ~TakeoverDialog() override;

    TakeoverRequest request() const;
    // After accept(): what is to be recorded and sent.
    const TakeoverDraft &draft() const { return m_draft; }

    QLineEdit *messageEdit() const { return m_message; }
    QLineEdit *titleEdit() const { return m_title; }
    QLineEdit *installEdit() const { return m_install; }
    QLabel *messageCounter() const { return m_messageCount; }
    QLabel *titleCounter() const { return m_titleCount; }
    QLabel *installCounter() const { return m_installCount; }
    QComboBox *modeBox() const { return m_mode; }
    QLineEdit *iconEdit() const { return m_icon; }
    QRadioButton *allDoors() const { return m_all; }
    QRadioButton *groupDoors() const { return m_inGroup; }
    QComboBox *groupBox() const { return m_group; }
    QRadioButton *selectedDoors() const { return m_selected; }
    QRadioButton *untilEnded() const { return m_untilEnded; }
    QRadioButton *forMinutes() const { return m_forMinutes; }
    QSpinBox *minutesBox() const { return m_minutes; }
    QRadioButton *untilTime() const { return m_untilTime; }
    QDateTimeEdit *endEdit() const { return m_end; }
    QLineEdit *nameEdit() const { return m_name; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *takeOverButton() const;

    // Checks the request whole; a refusal is said in the dialog, which stays open.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateCounters();
    void browseIcon();

    const SiteSession &m_session;
    QList<int> m_selectedRows;
    PictureOptions m_pictures;
    std::unique_ptr<CodePage> m_page;
    TakeoverDraft m_draft;

    QLabel *m_messageLabel = nullptr;
    QLineEdit *m_message = nullptr;
    QLabel *m_messageCount = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_titleCount = nullptr;
    QLabel *m_installLabel = nullptr;
    QLineEdit *m_install = nullptr;
    QLabel *m_installCount = nullptr;
    QLabel *m_modeLabel = nullptr;
    QComboBox *m_mode = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLineEdit *m_icon = nullptr;
    QPushButton *m_browse = nullptr;
    QLabel *m_doorsLabel = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_inGroup = nullptr;
    QComboBox *m_group = nullptr;
    QRadioButton *m_selected = nullptr;
    QLabel *m_durationLabel = nullptr;
    QRadioButton *m_untilEnded = nullptr;
    QRadioButton *m_forMinutes = nullptr;
    QSpinBox *m_minutes = nullptr;
    QRadioButton *m_untilTime = nullptr;
    QDateTimeEdit *m_end = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace lanvor
