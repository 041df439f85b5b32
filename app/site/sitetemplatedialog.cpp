/*
 * Asks for a header language and a file name, and writes the template sheet there when OK is
 * pressed. The dialog is accepted only after the write has succeeded, so whoever listens for that
 * can open path() at once. A missing name or a failed write is shown inside the dialog, which
 * stays open for another try.
 */
#include "app/site/sitetemplatedialog.h"

#include "platform/outputfile.h"
#include "protocol/sitetemplate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lanvor {

SiteTemplateDialog::SiteTemplateDialog(int languageIndex, const QString &suggested, QWidget *parent)
    : QDialog(parent)
{
    m_languageLabel = new QLabel(this);
    m_language = new QComboBox(this);
    // Each language in its own script: the operator knows it whatever the captions are in.
    m_language->addItems(
        {QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("繁體中文")});
    // The position in the list is the language index given to siteTemplate, so the order of the
    // items matters. An index outside 0 to 2, such as -1 or 3, selects the first entry.
    m_language->setCurrentIndex(languageIndex >= 0 && languageIndex < 3 ? languageIndex : 0);
    // The buddy takes the focus when the label's & shortcut is pressed.
    m_languageLabel->setBuddy(m_language);
    m_pathLabel = new QLabel(this);
    m_path = new QLineEdit(suggested, this);
    m_path->setMinimumWidth(m_path->fontMetrics().averageCharWidth() * 48);
    m_pathLabel->setBuddy(m_path);
    m_browse = new QPushButton(this);
    m_browse->setAutoDefault(false);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    m_error->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *fields = new QGridLayout;
    fields->addWidget(m_languageLabel, 0, 0);
    fields->addWidget(m_language, 0, 1, 1, 2);
    fields->addWidget(m_pathLabel, 1, 0);
    fields->addWidget(m_path, 1, 1);
    fields->addWidget(m_browse, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_error);
    layout->addWidget(buttons);

    m_saveDialog = [this](QWidget *parent, const QString &start) -> std::optional<QString> {
        const QString chosen = QFileDialog::getSaveFileName(
            parent, windowTitle(), start, tr("Site files (*.csv);;All files (*)"));
        return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
    };
    connect(m_browse, &QPushButton::clicked, this, &SiteTemplateDialog::browse);
    // OK leads to the overridden accept(), which may refuse to close.
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteTemplateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SiteTemplateDialog::reject);
    // Comes last because it sets texts on widgets that must exist by then.
    retranslate();
}

int SiteTemplateDialog::languageIndex() const
{
    return m_language->currentIndex();
}

QString SiteTemplateDialog::path() const
{
    // Trimmed here, so a name of spaces counts as empty and the file written is the same one a
    // listener opens.
    return m_path->text().trimmed();
}

void SiteTemplateDialog::accept()
{
    if (path().isEmpty()) {
        m_error->setText(tr("Name the file to save the sheet in."));
        m_error->show();
        return;
    }
    const QString why = OutputFile::writeAll(path(), siteTemplate(languageIndex()));
    if (!why.isEmpty()) {
        m_error->setText(tr("Cannot write '%1': %2").arg(path(), why));
        m_error->show();
        return;
    }
    // Emits accepted, so it must follow the write; the early returns above leave the dialog open
    // and the signal unsent.
    QDialog::accept();
}

void SiteTemplateDialog::browse()
{
    // Starts from the name typed so far, and a cancel leaves that name as it is.
    if (const auto chosen = m_saveDialog(this, path()))
        m_path->setText(*chosen);
}

void SiteTemplateDialog::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed; the base class still gets it
    // afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// An error already on show keeps the language it was raised in, since its label is not touched
// here.
void SiteTemplateDialog::retranslate()
{
    setWindowTitle(tr("New site from template"));
    m_languageLabel->setText(tr("&Language of the header:"));
    m_pathLabel->setText(tr("&Save as:"));
    m_browse->setText(tr("&Browse..."));
}

} // namespace lanvor
