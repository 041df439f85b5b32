#pragma once

// The status bar below the designed area: what happened last; the focused field's size on the
// wire; the wire code page and the Traffic button.

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace lanvor {

struct FieldBytes;

class StatusPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    QLabel *state() const { return m_state; }
    QLabel *counter() const { return m_counter; }
    QComboBox *codePages() const { return m_codePages; }
    QPushButton *trafficButton() const { return m_traffic; }

    // The last event, written anew in the new language when the language changes.
    void showState(std::function<QString()> text);
    void showCounter(const FieldBytes &bytes);
    void clearCounter();
    // The code pages to offer (iconv names) and the one in use. Names this machine cannot convert
    // are dropped when the operator first reaches the list: finding out loads every converter,
    // which the start need not wait for.
    void setCodePages(const QStringList &names, const QString &current);
    // Also on QEvent::LanguageChange.
    void retranslate();

Q_SIGNALS:
    void codePageChosen(const QString &name);
    void trafficRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    std::function<QString()> m_stateText;
    void fillCodePages();
    void checkCodePages();

    QLabel *m_state = nullptr;
    QLabel *m_counter = nullptr;
    QComboBox *m_codePages = nullptr;
    QPushButton *m_traffic = nullptr;
    QStringList m_offered;
    QString m_current;
    QSet<QString> m_unavailable;
    bool m_checked = false;
};

} // namespace lanvor
