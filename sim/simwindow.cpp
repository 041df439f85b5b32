#include "sim/simwindow.h"

#include "protocol/bytecounter.h"
#include "protocol/codepage.h"
#include "sim/lineformat.h"
#include "sim/simserver.h"
#include "widgets/displayview.h"
#include "widgets/screenfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lanvor {

namespace {

constexpr int KeyRole = Qt::UserRole;
// Escaped, a 4 KiB burst of garbage is four times as long; the log keeps a readable start.
constexpr int LoggedRawChars = 600;

QString loggedRaw(const QByteArray &raw)
{
    QString text = escapeBytes(raw);
    if (text.size() > LoggedRawChars) {
        text.truncate(LoggedRawChars);
        text += QStringLiteral("... (%1 bytes in all)").arg(raw.size());
    }
    return text;
}

QString summary(const DecodedLine &line)
{
    if (!line.isKnown())
        return QStringLiteral("unknown, %1 bytes").arg(line.raw.size());
    const QString key = ReaderKey{line.controller, line.reader}.text();
    const QString command = commandName(line);
    switch (*line.command) {
    case Command::SetMode:
        return QStringLiteral("%1 %2 %3").arg(key, command).arg(line.mode);
    case Command::TitleIconSegment:
        return QStringLiteral("%1 %2 %3").arg(key, command).arg(line.segment);
    default:
        return QStringLiteral("%1 %2 \"%3\"").arg(key, command, line.text);
    }
}

} // namespace

SimWindow::SimWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_codePage(std::make_unique<CodePage>(CodePage::systemAnsiCodePage()))
{
    updateTitle();

    m_readers = new QListWidget;
    m_readers->setObjectName(QStringLiteral("readers"));
    m_display = new DisplayView;
    m_display->setObjectName(QStringLiteral("display"));
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMaximumBlockCount(LogLines); // a long session must not grow without bound
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_follow = new QCheckBox(QStringLiteral("&Follow"));
    m_follow->setObjectName(QStringLiteral("follow"));
    m_follow->setToolTip(QStringLiteral("Show the reader last sent a line"));
    m_follow->setChecked(true);

    auto *readersPane = new QWidget;
    auto *readersLabel = new QLabel(QStringLiteral("&Readers"));
    readersLabel->setBuddy(m_readers);
    m_readers->setToolTip(QStringLiteral("controller/reader"));
    auto *readersLayout = new QVBoxLayout(readersPane);
    readersLayout->setContentsMargins(6, 6, 0, 0);
    readersLayout->addWidget(readersLabel);
    readersLayout->addWidget(m_readers);
    readersLayout->addWidget(m_follow);

    m_top = new QSplitter(Qt::Horizontal);
    m_top->addWidget(readersPane);
    m_top->addWidget(m_display);
    m_top->setStretchFactor(1, 1);
    m_top->setSizes({80, 510});

    auto *whole = new QSplitter(Qt::Vertical);
    whole->addWidget(m_top);
    whole->addWidget(m_log);
    whole->setStretchFactor(1, 1);
    setCentralWidget(whole);

    // The texts come as bytes of the sender's code page; read in another, Chinese is garbage.
    m_codePages = new QComboBox;
    m_codePages->setObjectName(QStringLiteral("codePage"));
    m_codePages->setToolTip(QStringLiteral("Code page the texts are read in"));
    for (const QString &name : CodePage::ansiCodePageNames())
        m_codePages->addItem(codePageDisplayName(name), name);
    auto *codePageLabel = new QLabel(QStringLiteral("&Code page:"));
    codePageLabel->setBuddy(m_codePages);
    statusBar()->addPermanentWidget(codePageLabel);
    statusBar()->addPermanentWidget(m_codePages);
    setCodePage(m_codePage->name());
    connect(m_codePages, &QComboBox::currentIndexChanged, this, [this](int index) {
        setCodePage(m_codePages->itemData(index).toString());
        // The log's earlier lines stay as they were read.
        showLog(
            QStringLiteral("texts are read in %1 from here on").arg(m_codePages->currentText()));
    });

    m_connections = new QLabel;
    statusBar()->addPermanentWidget(m_connections);
    setConnectionCount(0);

    connect(m_readers, &QListWidget::currentItemChanged, this, &SimWindow::showSelectedReader);
    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_lastWritten)
            selectReader(*m_lastWritten);
    });

    // Qt's own following stops when the end moves without a new line (a long line bringing the
    // horizontal scroll bar, a resize), so the window keeps the end in view itself: the view
    // follows while it is at the end it was last shown.
    QScrollBar *bar = m_log->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (bar->value() >= m_logEnd)
            bar->setValue(maximum);
        m_logEnd = maximum;
    });

    // Beside the utility on a 1280-pixel-wide screen.
    resize(590, 600);
    placeOnScreen(this, DesignedPosition);
}

SimWindow::~SimWindow() = default;

void SimWindow::showLine(const ReceivedLine &received)
{
    // Read in the window's code page, whatever the server was started with.
    DecodedLine line = received.line;
    if (line.isKnown() && !line.textBytes.isEmpty())
        line.text = m_codePage->decode(line.textBytes);
    const QString from = received.listen.isEmpty()
                             ? received.peer
                             : QStringLiteral("%1 to %2").arg(received.peer, received.listen);
    appendLog(QStringLiteral("%1  %2  %3  %4")
                  .arg(received.time.toString(QStringLiteral("HH:mm:ss.zzz")), from, summary(line),
                       loggedRaw(line.raw)));

    const std::optional<ReaderKey> key = m_model.apply(line, received.listen);
    if (!key)
        return;
    m_listensHeard.insert(key->listen);
    if (!findReader(*key)) {
        // Keep the list in bus and address order whatever order the readers are heard from in.
        int row = 0;
        while (row < m_readers->count() && itemKey(m_readers->item(row)) < *key)
            ++row;
        auto *item = new QListWidgetItem(readerLabel(*key));
        item->setData(KeyRole, QVariant::fromValue(QList<QByteArray>{key->controller, key->reader,
                                                                     key->listen.toUtf8()}));
        item->setToolTip(readerLabel(*key, true));
        m_readers->insertItem(row, item);
        if (!m_readers->currentItem())
            m_readers->setCurrentItem(item);
        relabelReaders();
    }
    m_lastWritten = key;
    if (m_follow->isChecked() && selectedKey() != key)
        selectReader(*key);
    else if (selectedKey() == key)
        showSelectedReader();
}

void SimWindow::showLog(const QString &message)
{
    appendLog(
        QStringLiteral("%1  -- %2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), message));
}

void SimWindow::setListening(const QStringList &addresses, const QString &codePage)
{
    m_addresses = addresses;
    relabelReaders();
    setCodePage(codePage);
}

void SimWindow::setCodePage(const QString &name)
{
    auto chosen = std::make_unique<CodePage>(name);
    if (!chosen->isValid())
        return;
    m_codePage = std::move(chosen);
    // One entry per code page, whatever its spelling ("CP936", "GBK"); one the list lacks is
    // added, so that the list always shows what the texts are read in.
    const QString shown = codePageDisplayName(name);
    int index = m_codePages->findText(shown);
    if (index < 0) {
        m_codePages->addItem(shown, m_codePage->name());
        index = m_codePages->count() - 1;
    }
    {
        const QSignalBlocker quiet(m_codePages);
        m_codePages->setCurrentIndex(index);
    }
    m_model.decodeTexts(*m_codePage);
    showSelectedReader();
    updateTitle();
}

void SimWindow::updateTitle()
{
    const QString title = QStringLiteral("LanvorW6 reader display simulator");
    if (m_addresses.isEmpty())
        setWindowTitle(title);
    else
        setWindowTitle(QStringLiteral("%1 (%2) — %3")
                           .arg(m_addresses.join(QStringLiteral(", ")), m_codePage->name(), title));
}

void SimWindow::setConnectionCount(int count)
{
    m_connections->setText(QStringLiteral("%1 connection(s)").arg(count));
}

ReaderKey SimWindow::itemKey(const QListWidgetItem *item)
{
    const auto parts = item->data(KeyRole).value<QList<QByteArray>>();
    return ReaderKey{parts.value(0), parts.value(1), QString::fromUtf8(parts.value(2))};
}

std::optional<ReaderKey> SimWindow::selectedKey() const
{
    const QListWidgetItem *item = m_readers->currentItem();
    if (!item)
        return std::nullopt;
    return itemKey(item);
}

QListWidgetItem *SimWindow::findReader(const ReaderKey &key) const
{
    for (int row = 0; row < m_readers->count(); ++row) {
        if (itemKey(m_readers->item(row)) == key)
            return m_readers->item(row);
    }
    return nullptr;
}

void SimWindow::selectReader(const ReaderKey &key)
{
    if (QListWidgetItem *item = findReader(key))
        m_readers->setCurrentItem(item);
}

bool SimWindow::namesBuses() const
{
    return m_addresses.size() > 1 || m_listensHeard.size() > 1;
}

QString SimWindow::readerLabel(const ReaderKey &key, bool always) const
{
    // One bus: the address alone, as the sender's fields show it.
    if (key.listen.isEmpty() || (!always && !namesBuses()))
        return key.text();
    return QStringLiteral("%1 on %2").arg(key.text(), key.listen);
}

void SimWindow::relabelReaders()
{
    for (int row = 0; row < m_readers->count(); ++row) {
        QListWidgetItem *item = m_readers->item(row);
        item->setText(readerLabel(itemKey(item)));
    }
    if (!namesBuses() || m_readers->count() == 0)
        return;
    // Room for the bus beside each reader, as far as the display leaves it.
    const QList<int> sizes = m_top->sizes();
    const int wanted = m_readers->sizeHintForColumn(0) + 2 * m_readers->frameWidth() + 12;
    if (sizes.value(0) < wanted)
        m_top->setSizes({wanted, sizes.value(0) + sizes.value(1) - wanted});
}

void SimWindow::appendLog(const QString &text)
{
    // One block per entry, so the view can be kept where the operator put it below.
    QString entry = text;
    for (QChar &c : entry) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    QScrollBar *bar = m_log->verticalScrollBar();
    const int top = bar->value();
    const bool follows = top >= m_logEnd;
    const bool wasEmpty = m_log->document()->isEmpty();
    const int blocks = m_log->document()->blockCount();
    m_log->appendPlainText(entry);
    if (follows) {
        bar->setValue(bar->maximum());
    } else {
        // On the entries the operator is reading, a line higher when the oldest made room.
        const int dropped = wasEmpty ? 0 : blocks + 1 - m_log->document()->blockCount();
        bar->setValue(top - dropped);
    }
}

void SimWindow::showSelectedReader()
{
    const std::optional<ReaderKey> key = selectedKey();
    const ReaderState *state = key ? m_model.state(*key) : nullptr;
    if (state)
        m_display->setReader(key, *state);
    else
        m_display->setReader(std::nullopt);
}

} // namespace lanvor
