#pragma once

// The status bar below the designed area, two rows so the window fits a laptop's screen: what
// happened last, with the focused field's size on the wire below it; the wire code page, and the
// Site and Traffic buttons, beside them.

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QGridLayout;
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
    QPushButton *siteButton() const { return m_site; }

    // The last event, written anew in the new language when the language changes.
    void showState(std::function<QString()> text);
    void showCounter(const FieldBytes &bytes);
    void clearCounter();
    // The code pages to offer (iconv names), the operator's choice (empty while following the
    // language) and the language's own. The first entry follows the language; the others are
    // offered, and chosen, by the name the store keeps ("GBK", "windows-1252"). Names this
    // machine cannot convert are dropped when the operator first reaches the list: finding out
    // loads every converter, which the start need not wait for.
    void setCodePages(const QStringList &names, const QString &current, const QString &language);
    // Also on QEvent::LanguageChange.
    void retranslate();

Q_SIGNALS:
    // name is empty for the entry that follows the language.
    void codePageChosen(const QString &name);
    void trafficRequested();
    void siteRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    std::function<QString()> m_stateText;
    void fillCodePages();
    static void setCutText(QLabel *label, const QString &text);
    void layOutTexts();
    void checkCodePages();

    QGridLayout *m_grid = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_counter = nullptr;
    QComboBox *m_codePages = nullptr;
    QPushButton *m_traffic = nullptr;
    QPushButton *m_site = nullptr;
    QStringList m_offered;
    QString m_current;
    QString m_language;
    QSet<QString> m_unavailable;
    bool m_checked = false;
};

} // namespace lanvor
