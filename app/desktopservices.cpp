#include "app/desktopservices.h"

#include "app/ownmodule.h"

#include "app/sineoutput.h"
#include "link/socketerrors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace lanvor {

MessageBoxErrorDisplay::MessageBoxErrorDisplay(QWidget *owner)
    : m_owner(owner)
{}

void MessageBoxErrorDisplay::showError(const QString &message, const QString &detail)
{
    m_pending.enqueue({message, detail});
    if (!m_showing)
        showNext();
}

void MessageBoxErrorDisplay::showNext()
{
    if (m_pending.isEmpty()) {
        m_showing = false;
        return;
    }
    m_showing = true;
    const auto [message, detail] = m_pending.dequeue();
    auto *box = new QMessageBox(QMessageBox::Critical, ApplicationTitle, errorDisplayText(message),
                                QMessageBox::Ok, m_owner);
    box->setInformativeText(detail);
    // Wide enough for the whole title in the title bar, whatever the text's length.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                               .horizontalAdvance(ApplicationTitle);
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        grid->addItem(new QSpacerItem(titleWidth + 120, 0, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_box = box;
    connect(box, &QMessageBox::finished, this, &MessageBoxErrorDisplay::showNext);
    box->open();
}

void MessageBoxErrorDisplay::dismissAll()
{
    m_pending.clear();
    m_showing = false;
    if (m_box) {
        m_box->disconnect(this);
        delete m_box; // now: no event loop may be left to run a deferred delete
    }
}

bool QuestionBoxConfirmation::confirm(QWidget *parent, const QString &question)
{
    return QMessageBox::question(parent, ApplicationTitle, question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void installFontSubstitutions()
{
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("WenQuanYi Micro Hei"),
                              QStringLiteral("Noto Sans CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
}

QString DesktopIconFileDialog::iconFileFilter()
{
    // Icons and pictures together first: a picture is as good a source as an icon.
    return tr("Icons and pictures (*.ico *.png *.bmp *.gif *.jpg *.jpeg *.svg);;Icon files "
              "(*.ico);;Pictures (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;All files (*)");
}

std::optional<QString> DesktopIconFileDialog::chooseIconFile(QWidget *parent,
                                                             const QString &startFolder)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), startFolder, iconFileFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DesktopIconFileDialog::chooseIconSaveFile(QWidget *parent,
                                                                 const QString &suggested)
{
    const QString path =
        QFileDialog::getSaveFileName(parent, QString(), suggested, tr("Icon files (*.ico)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

namespace {

constexpr char ToneModule[] = "lanvorw6-tone";

std::unique_ptr<SineOutput> loadSineOutput()
{
    if (auto create =
            reinterpret_cast<CreateSineOutput>(ownModuleEntry(ToneModule, SineOutputEntry)))
        return std::unique_ptr<SineOutput>(create());
    return nullptr;
}

} // namespace

struct SineTone::Output
{
    bool loaded = false;
    std::unique_ptr<SineOutput> output;
};

SineTone::SineTone()
    : m_output(std::make_unique<Output>())
{}

SineTone::~SineTone() = default;

void SineTone::preload()
{
    // Loading the module and its sound libraries takes a noticeable moment; on a thread of its
    // own, once the window is up, the first tone does not pause the window for it. A tone played
    // before it is done waits for the same load, as it would have anyway.
    QThread *loader = QThread::create([] { (void)ownModuleEntry(ToneModule, SineOutputEntry); });
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start(QThread::LowPriority);
}

void SineTone::play(int frequencyHz, int durationMs, std::function<void()> finished)
{
    // The action's pacing rests on the tone's length, not on the audio device: it ends on time
    // whether or not a device plays it.
    QTimer::singleShot(durationMs, this, std::move(finished));
    if (!m_output->loaded) {
        m_output->loaded = true;
        m_output->output = loadSineOutput();
    }
    if (!m_output->output || !m_output->output->play(frequencyHz, durationMs))
        QApplication::beep();
}

} // namespace lanvor
