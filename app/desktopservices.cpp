#include "app/desktopservices.h"

#include "link/socketerrors.h"

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QTimer>

#include <cmath>

#ifdef LANVOR_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#endif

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

std::optional<QString> DesktopIconFileDialog::chooseIconFile(QWidget *parent,
                                                             const QString &startFolder)
{
    const QString path = QFileDialog::getOpenFileName(
        parent, QString(), startFolder,
        tr("Icon files (*.ico);;Pictures (*.png *.bmp *.gif *.jpg *.jpeg *.svg);;All files (*)"));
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

struct SineTone::Output
{
#ifdef LANVOR_HAVE_MULTIMEDIA
    std::unique_ptr<QAudioSink> sink;
    QBuffer buffer;
    QByteArray samples;
#endif
};

SineTone::SineTone()
    : m_output(std::make_unique<Output>())
{}

SineTone::~SineTone() = default;

void SineTone::play(int frequencyHz, int durationMs, std::function<void()> finished)
{
    // The action's pacing rests on the tone's length, not on the audio device: it ends on time
    // whether or not a device plays it.
    QTimer::singleShot(durationMs, this, std::move(finished));
#ifdef LANVOR_HAVE_MULTIMEDIA
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(format)) {
            const int count = format.sampleRate() * durationMs / 1000;
            m_output->samples.resize(count * 2);
            auto *data = reinterpret_cast<qint16 *>(m_output->samples.data());
            for (int i = 0; i < count; ++i) {
                const double t = double(i) / format.sampleRate();
                data[i] = qint16(12000 * std::sin(2 * M_PI * frequencyHz * t));
            }
            if (m_output->sink)
                m_output->sink->stop();
            m_output->buffer.close();
            m_output->buffer.setData(m_output->samples);
            m_output->buffer.open(QIODevice::ReadOnly);
            m_output->sink = std::make_unique<QAudioSink>(device, format);
            m_output->sink->start(&m_output->buffer);
            return;
        }
    }
#endif
    QApplication::beep();
}

} // namespace lanvor
