#include "app/statuspanel.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace lanvor {

namespace {

// Tells when the operator first reaches the list: by opening it, or by focus (from where the
// arrow keys and the wheel walk it).
class CodePageBox : public QComboBox
{
public:
    CodePageBox(QWidget *parent, std::function<void()> reached)
        : QComboBox(parent)
        , m_reached(std::move(reached))
    {}

    void showPopup() override
    {
        m_reached();
        QComboBox::showPopup();
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        m_reached();
        QComboBox::focusInEvent(event);
    }

private:
    std::function<void()> m_reached;
};

} // namespace

StatusPanel::StatusPanel(QWidget *parent)
    : QWidget(parent)
    , m_state(new QLabel(this))
    , m_counter(new QLabel(this))
    , m_codePages(new CodePageBox(this, [this] { checkCodePages(); }))
    , m_traffic(new QPushButton(this))
{
    // A status bar's smaller type, so two rows say what three used to.
    QFont small = font();
    small.setPixelSize(13);
    setFont(small);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_state, 0, 0, 1, 3);
    grid->addWidget(m_counter, 1, 0);
    grid->addWidget(m_codePages, 1, 1);
    grid->addWidget(m_traffic, 1, 2);
    grid->setColumnStretch(0, 1);
    // Long texts are cut (the whole text in the tooltip), never widen the window.
    for (QLabel *text : {m_state, m_counter}) {
        text->setMinimumWidth(1);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The closed list shows what fits; its popup is as wide as its longest entry.
    m_codePages->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_codePages->setMinimumContentsLength(12);
    m_traffic->setAutoDefault(false);
    connect(m_codePages, &QComboBox::activated, this,
            [this](int index) { Q_EMIT codePageChosen(m_codePages->itemData(index).toString()); });
    connect(m_traffic, &QPushButton::clicked, this, &StatusPanel::trafficRequested);
    retranslate();
}

void StatusPanel::showState(std::function<QString()> text)
{
    m_stateText = std::move(text);
    setCutText(m_state, m_stateText ? m_stateText() : QString());
}

void StatusPanel::showCounter(const FieldBytes &bytes)
{
    setCutText(m_counter, bytes.text);
    // Red when the reader will not get the text as typed.
    QPalette colours = palette();
    if (bytes.isWarning())
        colours.setColor(QPalette::WindowText, Qt::red);
    m_counter->setPalette(colours);
}

void StatusPanel::clearCounter()
{
    setCutText(m_counter, QString());
    m_counter->setPalette(palette());
}

void StatusPanel::setCutText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setToolTip(text);
}

void StatusPanel::setCodePages(const QStringList &names,
                               const QString &current,
                               const QString &language)
{
    m_offered = names;
    m_current = current.isEmpty() ? QString() : codePageDisplayName(current);
    m_language = language;
    fillCodePages();
}

void StatusPanel::checkCodePages()
{
    if (m_checked)
        return;
    m_checked = true;
    for (const QString &name : std::as_const(m_offered)) {
        if (!CodePage(name).isValid())
            m_unavailable.insert(name);
    }
    if (!m_unavailable.isEmpty())
        fillCodePages();
}

void StatusPanel::fillCodePages()
{
    m_codePages->clear();
    m_codePages->addItem(tr("Follow language (%1)").arg(codePageDisplayName(m_language)),
                         QString());
    for (const QString &name : std::as_const(m_offered)) {
        if (!m_unavailable.contains(name))
            m_codePages->addItem(codePageChoiceText(name), codePageDisplayName(name));
    }
    if (m_codePages->findData(m_current) < 0)
        m_codePages->addItem(codePageChoiceText(m_current), m_current);
    m_codePages->setCurrentIndex(m_codePages->findData(m_current));
    const int longest = m_codePages->view()->sizeHintForColumn(0);
    m_codePages->view()->setMinimumWidth(longest + 2 * m_codePages->view()->frameWidth());
}

void StatusPanel::retranslate()
{
    m_traffic->setText(tr("Traffic"));
    m_traffic->setToolTip(tr("Every line sent in this session (Ctrl+L)"));
    m_codePages->setToolTip(tr("Code page of the texts on the wire"));
    if (m_stateText)
        setCutText(m_state, m_stateText());
    if (m_codePages->count() > 0)
        fillCodePages();
}

void StatusPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace lanvor
