#include "app/statuspanel.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"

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
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 2, 0);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_state, 0, 0, 1, 3);
    grid->addWidget(m_counter, 1, 0, 1, 3);
    grid->addWidget(m_codePages, 2, 1);
    grid->addWidget(m_traffic, 2, 2);
    grid->setColumnStretch(0, 1);
    m_state->setMinimumWidth(1); // long texts are cut, never widen the window
    m_counter->setMinimumWidth(1);
    m_counter->setWordWrap(true);
    // Room for the longest counter text, so the window keeps its size as the focus moves.
    m_counter->setFixedHeight(2 * m_counter->fontMetrics().lineSpacing() + 2);
    m_counter->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_codePages->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_traffic->setAutoDefault(false);
    connect(m_codePages, &QComboBox::activated, this,
            [this](int index) { Q_EMIT codePageChosen(m_codePages->itemData(index).toString()); });
    connect(m_traffic, &QPushButton::clicked, this, &StatusPanel::trafficRequested);
    retranslate();
}

void StatusPanel::showState(std::function<QString()> text)
{
    m_stateText = std::move(text);
    m_state->setText(m_stateText ? m_stateText() : QString());
}

void StatusPanel::showCounter(const FieldBytes &bytes)
{
    m_counter->setText(bytes.text);
    // Red when the reader will not get the whole text.
    QPalette colours = palette();
    if (bytes.isOver())
        colours.setColor(QPalette::WindowText, Qt::red);
    m_counter->setPalette(colours);
}

void StatusPanel::clearCounter()
{
    m_counter->clear();
    m_counter->setPalette(palette());
}

void StatusPanel::setCodePages(const QStringList &names, const QString &current)
{
    m_offered = names;
    m_current = current;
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
    for (const QString &name : std::as_const(m_offered)) {
        if (!m_unavailable.contains(name))
            m_codePages->addItem(codePageDisplayName(name), name);
    }
    if (m_codePages->findData(m_current) < 0)
        m_codePages->addItem(codePageDisplayName(m_current), m_current);
    m_codePages->setCurrentIndex(m_codePages->findData(m_current));
}

void StatusPanel::retranslate()
{
    m_traffic->setText(tr("Traffic"));
    m_traffic->setToolTip(tr("Every line sent in this session (Ctrl+L)"));
    m_codePages->setToolTip(tr("Code page of the texts on the wire"));
    if (m_stateText)
        m_state->setText(m_stateText());
}

void StatusPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace lanvor
