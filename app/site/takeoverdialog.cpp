/*
 * Builds the takeover form by hand, reads its widgets into a TakeoverRequest and lets
 * TakeoverDrafting judge it. The constructor creates the widgets with no captions and ends in
 * retranslate(), which writes the captions and counters and runs again on a language change. The
 * take-over button leads to accept(), which drafts from request() and keeps the outcome in
 * m_draft; the dialog closes only when that draft has no errors. One CodePage, made when the
 * dialog is built, serves both the typing limit and the byte counters.
 */
#include "app/site/takeoverdialog.h"

#include "app/designwidgets.h"
#include "app/site/sitesession.h"
#include "dispatch/doorwants.h"
#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "protocol/commandline.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lanvor {

namespace {

// Both timed choices start from this: the spin box shows 30, the end field 30 * 60 = 1800 seconds
// from now.
constexpr int DefaultMinutes = 30;

// The palette is taken afresh from the parent each time, so the red of an earlier warning goes as
// soon as the text is fine again.
void showCount(QLabel *counter, const FieldBytes &bytes)
{
    counter->setText(bytes.text);
    // Red when the reader would not get the text as typed, as the main window's counter.
    QPalette colours = counter->parentWidget()->palette();
    if (bytes.isWarning())
        colours.setColor(QPalette::WindowText, Qt::red);
    counter->setPalette(colours);
}

} // namespace

TakeoverDialog::TakeoverDialog(const SiteSession &session,
                               const QList<int> &selected,
                               const PictureOptions &pictures,
                               QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_selectedRows(selected)
    , m_pictures(pictures)
    , m_page(std::make_unique<CodePage>(session.wireCodePage()))
{
    setObjectName(QStringLiteral("takeoverDialog"));
    // Widths are counted in encoded bytes, not characters: in GBK one Chinese character uses two
    // of them.
    auto wireBytes = [this](const QString &text) {
        return m_page->encode(text).size();
    };
    // Fills the two member pointers through its reference parameters and returns the field with
    // its counter below. The column has no parent until form->addRow() takes it over.
    auto textRow = [this, &wireBytes](QLineEdit *&edit, QLabel *&counter, int width) {
        edit = new QLineEdit(this);
        design::limitToWireBytes(edit, width, wireBytes);
        counter = new QLabel(this);
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(edit);
        column->addWidget(counter);
        // updateCounters() reads all three rows whichever one changed, so no text may be set on a
        // field before the last textRow() call has created its counter.
        connect(edit, &QLineEdit::textChanged, this, &TakeoverDialog::updateCounters);
        return column;
    };
    m_messageLabel = new QLabel(this);
    m_titleLabel = new QLabel(this);
    m_installLabel = new QLabel(this);
    auto *messageRow = textRow(m_message, m_messageCount, MessageWidth);
    auto *titleRow = textRow(m_title, m_titleCount, TitleWidth);
    auto *installRow = textRow(m_install, m_installCount, InstallWidth);
    m_message->setMinimumWidth(420);

    m_modeLabel = new QLabel(this);
    m_mode = new QComboBox(this);
    // The entries must exist before retranslate() names them by index, because setItemText() does
    // nothing for an index that is not there.
    m_mode->addItems({QString(), QString(), QString(), QString()});

    m_iconLabel = new QLabel(this);
    m_icon = new QLineEdit(this);
    m_browse = new QPushButton(this);
    // Push buttons in a QDialog are auto-default, so without this Enter could open the file
    // picker.
    m_browse->setAutoDefault(false);
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(m_icon, 1);
    iconRow->addWidget(m_browse);

    m_doorsLabel = new QLabel(this);
    m_all = new QRadioButton(this);
    m_inGroup = new QRadioButton(this);
    m_group = new QComboBox(this);
    // A door may be in several groups and a group holds several doors, so each name is taken once,
    // then sorted for the list.
    QStringList groups;
    for (const SiteDoor &door : session.doors()) {
        for (const QString &group : door.groups) {
            if (!groups.contains(group))
                groups.append(group);
        }
    }
    groups.sort();
    m_group->addItems(groups);
    // With no group on the site there is nothing to pick, so the choice cannot be made; the same
    // goes for the selected rows when the table has no selection.
    m_inGroup->setEnabled(!groups.isEmpty());
    m_group->setEnabled(false);
    m_selected = new QRadioButton(this);
    m_selected->setEnabled(!selected.isEmpty());
    m_all->setChecked(true);
    auto *groupRow = new QHBoxLayout;
    groupRow->addWidget(m_inGroup);
    groupRow->addWidget(m_group, 1);
    auto *doorsColumn = new QVBoxLayout;
    doorsColumn->addWidget(m_all);
    doorsColumn->addLayout(groupRow);
    doorsColumn->addWidget(m_selected);
    connect(m_inGroup, &QRadioButton::toggled, m_group, &QWidget::setEnabled);

    m_durationLabel = new QLabel(this);
    m_untilEnded = new QRadioButton(this);
    m_forMinutes = new QRadioButton(this);
    m_minutes = new QSpinBox(this);
    // From one minute to a week, 7 * 24 * 60 = 10080. The lower bound matches the draft, which
    // refuses zero or less.
    m_minutes->setRange(1, 7 * 24 * 60);
    m_minutes->setValue(DefaultMinutes);
    m_minutes->setEnabled(false);
    m_untilTime = new QRadioButton(this);
    // The proposed end is worked out once, in local time. It can pass while the dialog stands
    // open, which is why accept() compares it with a new siteNow().
    m_end = new QDateTimeEdit(siteNow().toLocalTime().addSecs(qint64(DefaultMinutes) * 60), this);
    m_end->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_end->setCalendarPopup(true);
    m_end->setEnabled(false);
    m_untilEnded->setChecked(true);
    auto *minutesRow = new QHBoxLayout;
    minutesRow->addWidget(m_forMinutes);
    minutesRow->addWidget(m_minutes);
    minutesRow->addStretch(1);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(m_untilTime);
    timeRow->addWidget(m_end);
    timeRow->addStretch(1);
    auto *durationColumn = new QVBoxLayout;
    durationColumn->addWidget(m_untilEnded);
    durationColumn->addLayout(minutesRow);
    durationColumn->addLayout(timeRow);
    connect(m_forMinutes, &QRadioButton::toggled, m_minutes, &QWidget::setEnabled);
    connect(m_untilTime, &QRadioButton::toggled, m_end, &QWidget::setEnabled);

    m_nameLabel = new QLabel(this);
    m_name = new QLineEdit(QStringLiteral("takeover"), this);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("takeoverError"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(red);
    m_error->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &TakeoverDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &TakeoverDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &TakeoverDialog::browseIcon);

    auto *form = new QFormLayout;
    form->addRow(m_messageLabel, messageRow);
    form->addRow(m_titleLabel, titleRow);
    form->addRow(m_installLabel, installRow);
    form->addRow(m_modeLabel, m_mode);
    form->addRow(m_iconLabel, iconRow);
    form->addRow(m_doorsLabel, doorsColumn);
    form->addRow(m_durationLabel, durationColumn);
    form->addRow(m_nameLabel, m_name);
    m_messageLabel->setBuddy(m_message);
    m_titleLabel->setBuddy(m_title);
    m_installLabel->setBuddy(m_install);
    m_modeLabel->setBuddy(m_mode);
    m_iconLabel->setBuddy(m_icon);
    m_nameLabel->setBuddy(m_name);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(m_buttons);

    // Last, because it writes to widgets from every section above, the button box included.
    retranslate();
}

// Defined here, where CodePage is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TakeoverDialog::~TakeoverDialog() = default;

// This is the standard Ok button under the caption retranslate() gives it, so the button box still
// treats it as the accepting one.
QPushButton *TakeoverDialog::takeOverButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

// A plain reading of the widgets with no checks, so it can be called at any time; refusing is left
// to TakeoverDrafting::draft().
TakeoverRequest TakeoverDialog::request() const
{
    TakeoverRequest request;
    request.name = m_name->text();
    // Entry 0 leaves the mode unset. The others are one above the mode they stand for, so entry 3
    // gives mode 2.
    if (m_mode->currentIndex() > 0)
        request.mode = m_mode->currentIndex() - 1;
    request.message = m_message->text();
    request.title = m_title->text();
    request.install = m_install->text();
    // Blanks alone count as no icon. The three texts are passed on untrimmed, since their spaces
    // are part of what is sent.
    request.icon = m_icon->text().trimmed();
    if (m_inGroup->isChecked()) {
        request.doors = TakeoverRequest::Doors::Group;
        request.group = m_group->currentText();
    } else if (m_selected->isChecked()) {
        request.doors = TakeoverRequest::Doors::Selected;
        request.selected = m_selectedRows;
    }
    if (m_forMinutes->isChecked()) {
        request.until = TakeoverRequest::Until::Minutes;
        request.minutes = m_minutes->value();
    } else if (m_untilTime->isChecked()) {
        request.until = TakeoverRequest::Until::Time;
        request.endTime = m_end->dateTime();
    }
    return request;
}

// Each attempt replaces m_draft, also when it is refused, so draft() is fit to use only once the
// dialog was accepted. The time is read at the press, making that moment the takeover's start.
void TakeoverDialog::accept()
{
    m_draft = TakeoverDrafting::draft(request(), m_session, m_pictures, siteNow());
    m_error->setText(m_draft.errors.join(QLatin1Char('\n')));
    m_error->setVisible(!m_draft.ok());
    if (m_draft.ok())
        QDialog::accept();
}

void TakeoverDialog::updateCounters()
{
    showCount(m_messageCount, countFieldBytes(TextField::Message, m_message->text(), *m_page));
    showCount(m_titleCount, countFieldBytes(TextField::Title, m_title->text(), *m_page));
    showCount(m_installCount, countFieldBytes(TextField::Install, m_install->text(), *m_page));
}

void TakeoverDialog::browseIcon()
{
    // Opens in the site file's folder while the field is empty, otherwise in the folder of the
    // path typed there; a relative path is resolved against the working directory.
    const QString start = m_icon->text().isEmpty() ? QFileInfo(m_session.path()).absolutePath()
                                                   : QFileInfo(m_icon->text()).absolutePath();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Icon for the takeover"), start,
        tr("Icons and pictures (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;All files (*)"));
    // Cancelling the picker returns an empty path, and the field then keeps what it had.
    if (!path.isEmpty())
        m_icon->setText(QDir::toNativeSeparators(path));
}

void TakeoverDialog::retranslate()
{
    setWindowTitle(tr("Emergency takeover"));
    m_messageLabel->setText(tr("&Message:"));
    m_titleLabel->setText(tr("&Title:"));
    m_installLabel->setText(tr("&Install:"));
    m_modeLabel->setText(tr("Mod&e:"));
    // The number in each caption is the mode request() returns for that entry, so the order here
    // and the subtraction there must change together.
    m_mode->setItemText(0, tr("Unchanged"));
    m_mode->setItemText(1, tr("0: No title"));
    m_mode->setItemText(2, tr("1: Text title"));
    m_mode->setItemText(3, tr("2: Text and icon title"));
    m_iconLabel->setText(tr("I&con file:"));
    m_icon->setPlaceholderText(tr("Unchanged"));
    m_browse->setText(tr("&Browse..."));
    m_doorsLabel->setText(tr("Doors:"));
    const int doors = int(m_session.doors().size());
    m_all->setText(tr("&All doors (%1)").arg(doors));
    m_inGroup->setText(tr("&Group:"));
    m_selected->setText(tr("The &selected rows (%1)").arg(m_selectedRows.size()));
    m_durationLabel->setText(tr("Lasts:"));
    m_untilEnded->setText(tr("&Until ended"));
    m_forMinutes->setText(tr("&For"));
    m_minutes->setSuffix(tr(" minutes"));
    m_untilTime->setText(tr("Until &date and time"));
    m_nameLabel->setText(tr("&Name:"));
    takeOverButton()->setText(tr("Take &over..."));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    // Setting captions emits no textChanged, so the counters are written here; at construction
    // this is their first filling.
    updateCounters();
}

void TakeoverDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace lanvor
