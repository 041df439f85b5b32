/*
 * Shows which encoding a site file was read in and lets the operator ask for another. showFile
 * stores the encoding, its confidence and the choice in force, and retranslate builds the texts
 * and the list from these, so it serves a new file and a change of language alike. A pick is only
 * announced by encodingChosen; m_chosen itself changes when showFile is called again.
 */
#include "app/site/siteencodingchoice.h"

#include "protocol/bytecounter.h"
#include "protocol/sitefile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace lanvor {

namespace {

QString choiceText(const QString &name)
{
    // GB18030 holds GBK whole: a Simplified Chinese sheet is read in it.
    if (name == QLatin1String("GB18030"))
        return name + QStringLiteral(" \u2014 ") + codePageScript(QStringLiteral("GBK"));
    return codePageChoiceText(name);
}

} // namespace

QString siteEncodingText(const QString &encoding, std::optional<int> confidence)
{
    const QString shown = codePageDisplayName(encoding);
    if (confidence)
        return SiteEncodingChoice::tr("Read as %1 (confidence %2%)").arg(shown).arg(*confidence);
    return SiteEncodingChoice::tr("Read as %1").arg(shown);
}

SiteEncodingChoice::SiteEncodingChoice(QWidget *parent)
    : QWidget(parent)
{
    m_read = new QLabel(this);
    m_read->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_boxLabel = new QLabel(this);
    m_box = new QComboBox(this);
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_boxLabel->setBuddy(m_box);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_read);
    layout->addSpacing(12);
    layout->addWidget(m_boxLabel);
    layout->addWidget(m_box);
    layout->addStretch(1);
    // activated: the operator's choice alone, not the box set to what a file was read in.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        const QString encoding = m_box->itemData(index).toString();
        // Picking the entry already in force emits nothing, so it doesn't prompt another read of
        // the file.
        if (encoding != m_chosen)
            Q_EMIT encodingChosen(encoding);
    });
    retranslate();
}

void SiteEncodingChoice::showFile(const SiteFile *file, const QString &chosen)
{
    m_encoding = file ? file->encoding : QString();
    m_confidence = file ? file->encodingConfidence : std::nullopt;
    m_chosen = chosen;
    // With no file open the whole widget hides, list included.
    setVisible(file != nullptr);
    retranslate();
}

void SiteEncodingChoice::retranslate()
{
    m_read->setText(m_encoding.isEmpty() ? QString() : siteEncodingText(m_encoding, m_confidence));
    m_boxLabel->setText(tr("&Encoding:"));
    m_box->setToolTip(tr("Read the file again in another encoding; the choice is kept for this "
                         "file"));
    // Clearing the list loses the current entry, so the choice is set again at the end, once its
    // entry exists.
    m_box->clear();
    // The automatic entry carries an empty string, the same as an empty m_chosen, so findData
    // selects it when no encoding was asked for.
    m_box->addItem(tr("Automatic (from the file's bytes)"), QString());
    QStringList names = commonSiteEncodings();
    // A choice kept from elsewhere (another version's list) is still shown as chosen.
    if (!m_chosen.isEmpty() && !names.contains(m_chosen))
        names.append(m_chosen);
    for (const QString &name : std::as_const(names))
        m_box->addItem(choiceText(name), name);
    m_box->setCurrentIndex(m_box->findData(m_chosen));
}

void SiteEncodingChoice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace lanvor
