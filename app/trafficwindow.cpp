/*
 * Shows the recorder's rows in a table and passes them on as JSON Lines, to the clipboard or to a
 * file. The recorder is the table's model, so new rows arrive through its rowsInserted signal,
 * which widens the bytes column and scrolls down while m_following is set. The scroll bar alone
 * changes that flag. Texts are set in retranslate(), at construction and again at each language
 * change.
 */
#include "app/trafficwindow.h"

#include "app/services.h"
#include "dispatch/trafficrecorder.h"
#include "platform/outputfile.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace lanvor {

std::optional<QString> DesktopTrafficFileDialog::chooseSaveFile(QWidget *parent)
{
    const QString path = QFileDialog::getSaveFileName(
        parent, TrafficWindow::tr("Save Traffic As"), QStringLiteral("traffic.jsonl"),
        TrafficWindow::tr("Traffic logs (*.jsonl);;All files (*)"));
    // getSaveFileName() returns an empty string when the dialog is cancelled.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

TrafficWindow::TrafficWindow(TrafficRecorder *recorder,
                             TrafficFileDialog *dialog,
                             ErrorDisplay *errors,
                             QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_recorder(recorder)
    , m_dialog(dialog)
    , m_errors(errors)
{
    if (!m_dialog) {
        m_ownDialog = std::make_unique<DesktopTrafficFileDialog>();
        m_dialog = m_ownDialog.get();
    }
    setObjectName(QStringLiteral("trafficWindow"));

    m_view = new QTableView(this);
    // The view does not take ownership of its model. Setting it here, before the rowsInserted
    // connection below, also lets the view's own slots run ahead of onRowsInserted().
    m_view->setModel(recorder);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideNone);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    // Fixed row heights keep ten thousand rows cheap to lay out.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column fills the spare width until a line outgrows the bytes column;
    // onRowsInserted() then turns this off.
    header->setStretchLastSection(true);
    const QFontMetrics metrics = m_view->fontMetrics();
    const int margin = 2 * metrics.averageCharWidth();
    header->resizeSection(TrafficRecorder::TimeColumn,
                          metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + margin);
    header->resizeSection(TrafficRecorder::ReaderColumn,
                          metrics.horizontalAdvance(QStringLiteral("Reader")) + margin);
    header->resizeSection(TrafficRecorder::CommandColumn,
                          metrics.horizontalAdvance(QStringLiteral("clear-message")) + margin);
    header->resizeSection(TrafficRecorder::HostColumn,
                          metrics.horizontalAdvance(QStringLiteral("192.168.100.100:5001")) +
                              margin);
    // Room for a title of eight Chinese characters; longer texts show whole in the tooltip.
    header->resizeSection(TrafficRecorder::TextColumn,
                          metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMMMMMMMM")) + margin);

    m_copy = new QPushButton(this);
    m_save = new QPushButton(this);
    m_copied = new QLabel(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copied);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_save);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    // Ctrl+C copies whole rows as JSON Lines, not the current cell's text.
    auto *copyAction = new QAction(this);
    copyAction->setShortcut(QKeySequence::Copy);
    // The shortcut works wherever the focus is inside the window, the table included. The action
    // has to be added to the window for that, as it sits in no menu.
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &TrafficWindow::copy);
    // Esc and Ctrl+W close it, as other tool windows.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ControlModifier | Qt::Key_W)}) {
        auto *closeAction = new QAction(this);
        closeAction->setShortcut(key);
        closeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(closeAction);
        connect(closeAction, &QAction::triggered, this, &QWidget::close);
    }
    connect(m_copy, &QPushButton::clicked, this, &TrafficWindow::copy);
    connect(m_save, &QPushButton::clicked, this, &TrafficWindow::saveAs);

    // Rows added at the bottom raise the maximum but leave the value alone, so no signal comes and
    // following stays on. With value and maximum both 40, a new row makes the maximum 41 and
    // m_following is still true; scrolling up to 39 clears it.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_following = value >= m_view->verticalScrollBar()->maximum(); });
    connect(recorder, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });

    retranslate();
    resize(760, 360);
    // Rows recorded before the window existed send no signal to it, so they are measured here. An
    // empty recorder is left out, as its last row would be -1.
    if (recorder->rowCount() > 0)
        onRowsInserted(0, recorder->rowCount() - 1);
}

TrafficWindow::~TrafficWindow() = default;

void TrafficWindow::retranslate()
{
    setWindowTitle(tr("Traffic"));
    m_copy->setText(tr("&Copy"));
    m_copy->setToolTip(tr("Copy the selected lines, or all of them, as JSON Lines"));
    m_save->setText(tr("Save &As..."));
    m_save->setToolTip(tr("Save every line as JSON Lines"));
    // The view asks the model for its column titles again on this signal; without it the old
    // language would stay in the header.
    Q_EMIT m_recorder->headerDataChanged(Qt::Horizontal, 0, TrafficRecorder::ColumnCount - 1);
}

void TrafficWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TrafficWindow::onRowsInserted(int first, int last)
{
    m_copied->clear();
    // The bytes column grows to the longest line, so no line is cut short on screen.
    QHeaderView *header = m_view->horizontalHeader();
    const QFontMetrics metrics = m_view->fontMetrics();
    // Starting from the present width means the column can grow but not shrink. At 300 pixels,
    // with an average character 8 wide, a line of 520 asks for 536 and widens it, while one of 200
    // changes nothing.
    int wanted = header->sectionSize(TrafficRecorder::LineColumn);
    for (int row = first; row <= last; ++row) {
        const QString text = m_recorder->index(row, TrafficRecorder::LineColumn).data().toString();
        wanted = std::max(wanted, metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth());
    }
    if (wanted > header->sectionSize(TrafficRecorder::LineColumn)) {
        // A stretched last section takes its width from the view, which would override the size
        // set next.
        header->setStretchLastSection(false);
        header->resizeSection(TrafficRecorder::LineColumn, wanted);
    }
    if (m_following)
        m_view->scrollToBottom();
}

QByteArray TrafficWindow::selectedJsonLines() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
        rows.append(index.row());
    return m_recorder->jsonLines(rows);
}

void TrafficWindow::copy()
{
    const QByteArray lines = selectedJsonLines();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(lines));
    // The clipboard shows nothing by itself: say that it took the lines.
    const int count = int(lines.count('\n'));
    // The count is of newlines in the copied text. One takes the singular; zero, like two or more,
    // takes the plural, so empty text gives "Copied 0 lines".
    m_copied->setText(count == 1 ? tr("Copied 1 line") : tr("Copied %1 lines").arg(count));
}

// Saves the whole recording whatever is selected, unlike copy().
bool TrafficWindow::saveAs()
{
    const std::optional<QString> path = m_dialog->chooseSaveFile(this);
    if (!path)
        return false;
    // An empty reason means success; any other text says why writing failed and goes into the
    // message.
    const QString reason = OutputFile::writeAll(*path, m_recorder->jsonLines());
    if (reason.isEmpty())
        return true;
    // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    const QString error = tr("Cannot save the traffic to '%1': %2").arg(*path, reason);
    if (m_errors)
        m_errors->showError(error);
    else
        QMessageBox::warning(this, ApplicationTitle, error);
    return false;
}

} // namespace lanvor
