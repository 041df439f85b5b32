#include "app/statuspanel.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "widgets/listondemand.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QtMath>

#include <algorithm>
#include <functional>

namespace lanvor {

namespace {

// Tells when the operator first reaches the list: by opening it, or by focus (from where the
// arrow keys and the wheel walk it).
class CodePageBox : public ListOnDemand
{
public:
    CodePageBox(QWidget *parent, std::function<void()> reached)
        : ListOnDemand(parent)
        , m_reached(std::move(reached))
    {}

    void showPopup() override
    {
        m_reached();
        // As wide as its longest entry, measured when it opens: the start builds no popup.
        const int longest = view()->sizeHintForColumn(0);
        view()->setMinimumWidth(longest + 2 * view()->frameWidth());
        ListOnDemand::showPopup();
    }

    // The code page that following the language gives now.
    void setFollowed(const QString &name) { m_followed = name; }

    // The size the toolkit gives a list sized to its minimum contents length with room for an
    // icon, worked out here: asking it for that policy builds the popup before the first paint.
    QSize sizeHint() const override { return closedSize(); }
    QSize minimumSizeHint() const override { return closedSize(); }

protected:
    // Closed, the box names just the code page in use, which fits beside the counter; the list
    // says what each entry means.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = currentIndex() == 0 ? m_followed : currentData().toString();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        m_reached();
        QComboBox::focusInEvent(event);
    }

private:
    QSize closedSize() const
    {
        const QFontMetrics metrics = fontMetrics();
        const QSize icon = iconSize();
        const int textHeight = std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2;
        const QSize contents(minimumContentsLength() * metrics.horizontalAdvance(u'X') +
                                 icon.width() + 4,
                             std::max(textHeight, icon.height() + 2));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
    }

    std::function<void()> m_reached;
    QString m_followed;
};

} // namespace

StatusPanel::StatusPanel(QWidget *parent)
    : QWidget(parent)
    , m_state(new QLabel(this))
    , m_counter(new QLabel(this))
    , m_codePages(new CodePageBox(this, [this] { checkCodePages(); }))
    , m_traffic(new QPushButton(this))
    , m_site(new QPushButton(this))
{
    // A status bar's smaller type, so two rows say what three used to.
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    // The texts on the left, one above the other; the code page above Site and Traffic beside
    // them. With no field focused the status text takes both rows, wrapped.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(2, 0, 2, 0);
    m_grid->setVerticalSpacing(2);
    m_grid->setHorizontalSpacing(2);
    m_grid->addWidget(m_codePages, 0, 1, 1, 2);
    m_grid->addWidget(m_site, 1, 1);
    m_grid->addWidget(m_traffic, 1, 2);
    m_grid->setColumnStretch(0, 1);
    // Long texts are cut (the whole text in the tooltip), never widen or heighten the window.
    for (QLabel *text : {m_state, m_counter}) {
        text->setMinimumSize(1, 1);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Wrapped over both rows, the status text may not ask for a third.
    m_state->setMaximumHeight(2 * m_state->fontMetrics().lineSpacing() + 2);
    layOutTexts();
    // The closed list shows what fits; its popup is as wide as its longest entry.
    m_codePages->setMinimumContentsLength(10);
    for (QPushButton *button : {m_site, m_traffic}) {
        button->setAutoDefault(false);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    connect(m_codePages, &QComboBox::activated, this,
            [this](int index) { Q_EMIT codePageChosen(m_codePages->itemData(index).toString()); });
    connect(m_traffic, &QPushButton::clicked, this, &StatusPanel::trafficRequested);
    connect(m_site, &QPushButton::clicked, this, &StatusPanel::siteRequested);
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
    layOutTexts();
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
    layOutTexts();
}

void StatusPanel::layOutTexts()
{
    const bool counting = !m_counter->text().isEmpty();
    if (m_grid->indexOf(m_state) >= 0 && m_counter->isVisibleTo(this) == counting)
        return;
    m_grid->removeWidget(m_state);
    m_grid->removeWidget(m_counter);
    m_grid->addWidget(m_state, 0, 0, counting ? 1 : 2, 1);
    m_state->setWordWrap(!counting);
    if (counting)
        m_grid->addWidget(m_counter, 1, 0);
    m_counter->setVisible(counting);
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
    static_cast<CodePageBox *>(m_codePages)->setFollowed(codePageDisplayName(m_language));
    m_codePages->addItem(tr("Follow language (%1)").arg(codePageDisplayName(m_language)),
                         QString());
    for (const QString &name : std::as_const(m_offered)) {
        if (!m_unavailable.contains(name))
            m_codePages->addItem(codePageChoiceText(name), codePageDisplayName(name));
    }
    if (m_codePages->findData(m_current) < 0)
        m_codePages->addItem(codePageChoiceText(m_current), m_current);
    m_codePages->setCurrentIndex(m_codePages->findData(m_current));
}

void StatusPanel::retranslate()
{
    m_traffic->setText(tr("Traffic"));
    m_traffic->setToolTip(tr("Every line sent in this session (Ctrl+L)"));
    m_site->setText(tr("Site"));
    m_site->setToolTip(tr("Every door of a site file (Ctrl+O opens one)"));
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
