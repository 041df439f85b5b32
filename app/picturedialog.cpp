/*
 * Turns a picture into a two-colour title icon and shows it enlarged while the operator adjusts
 * the conversion. The constructor fits the picture once; after that a change of the slider or a
 * check box runs convert(), which rebuilds the icon, the preview and the blank warning from the
 * controls' present values. Saving writes the current icon and keeps the dialog open, while Upload
 * just accepts it, leaving icon() and options() for the caller to read. Captions are set in
 * retranslate(), so a language change can renew them.
 */
#include "app/picturedialog.h"

#include "platform/outputfile.h"
#include "widgets/screenfit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace lanvor {

namespace {

constexpr int PreviewScale = 2;

} // namespace

PictureDialog::PictureDialog(const QImage &picture,
                             const QString &path,
                             const PictureOptions &options,
                             const WindowServices &services,
                             QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_path(path)
    , m_fitted(fitPicture(picture))
{
    // The window's font, as everything else the operator sees.
    setAttribute(Qt::WA_WindowPropagation);
    // The original size is kept for the caption alone; conversions work from m_fitted.
    m_pictureSize = picture.size();

    lblPicture = new QLabel(this);

    imgPreview = new QLabel(this);
    imgPreview->setFrameStyle(QFrame::Box | QFrame::Plain);
    imgPreview->setLineWidth(1);
    // The extra 2 is one pixel of frame on each side: a 256 x 32 preview needs a 258 x 34 label.
    imgPreview->setFixedSize(IconWidth * PreviewScale + 2, IconHeight * PreviewScale + 2);
    imgPreview->setAlignment(Qt::AlignCenter);

    lblThreshold = new QLabel(this);
    sldThreshold = new QSlider(Qt::Horizontal, this);
    sldThreshold->setRange(0, 255);
    sldThreshold->setPageStep(16);
    // A value outside the slider's range moves to the nearer end: 300 becomes 255.
    sldThreshold->setValue(std::clamp(options.threshold, 0, 255));
    lblThreshold->setBuddy(sldThreshold);
    lblThresholdValue = new QLabel(this);
    // Room for three digits, so the slider keeps its width when the value goes from 99 to 100.
    lblThresholdValue->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
    lblThresholdValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chkDither = new QCheckBox(this);
    chkDither->setChecked(options.dither);
    chkInvert = new QCheckBox(this);
    chkInvert->setChecked(options.invert);

    auto *buttons = new QDialogButtonBox(this);
    // Created without text: retranslate() captions these two, while Cancel has Qt's standard text.
    btnUpload = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    btnSaveIcon = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    btnUpload->setDefault(true);
    lblNote = new QLabel(this);
    lblBlank = new QLabel(this);
    QPalette warning = lblBlank->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    lblBlank->setPalette(warning);

    auto *controls = new QGridLayout;
    controls->addWidget(lblThreshold, 0, 0);
    controls->addWidget(sldThreshold, 0, 1);
    controls->addWidget(lblThresholdValue, 0, 2);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(chkDither);
    boxes->addWidget(chkInvert);
    boxes->addStretch();
    controls->addLayout(boxes, 1, 1, 1, 2);
    controls->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPicture);
    layout->addWidget(imgPreview, 0, Qt::AlignHCenter);
    layout->addLayout(controls);
    layout->addWidget(lblBlank);
    layout->addWidget(lblNote);
    layout->addWidget(buttons);
    // The dialog follows its size hint, so it adapts to longer captions and notes and cannot be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected after the starting values are set, so filling the controls converts nothing and
    // the single convert() below does.
    connect(sldThreshold, &QSlider::valueChanged, this, &PictureDialog::convert);
    connect(chkDither, &QCheckBox::toggled, this, &PictureDialog::convert);
    connect(chkInvert, &QCheckBox::toggled, this, &PictureDialog::convert);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnSaveIcon, &QPushButton::clicked, this, &PictureDialog::saveAsIcon);
    retranslate();
    convert();
}

void PictureDialog::retranslate()
{
    setWindowTitle(tr("Title Icon from a Picture"));
    lblPicture->setText(tr("%1, %2 x %3 pixels")
                            .arg(QFileInfo(m_path).fileName())
                            .arg(m_pictureSize.width())
                            .arg(m_pictureSize.height()));
    lblThreshold->setText(tr("&Threshold:"));
    chkDither->setText(tr("&Dither"));
    chkInvert->setText(tr("In&vert"));
    btnUpload->setText(tr("&Upload"));
    btnSaveIcon->setText(tr("Save as &icon..."));
    // Empty until a save succeeds, so there is no note to translate before that.
    if (!m_savedName.isEmpty())
        lblNote->setText(tr("Saved as %1").arg(m_savedName));
    showBlankNote();
}

void PictureDialog::showBlankNote()
{
    // A blank icon is seldom what was meant: the picture was too light or too dark for the
    // threshold.
    lblBlank->setText(isBlankTitleIcon(m_icon)
                          ? tr("The icon is blank: try Invert or another threshold")
                          : QString());
}

void PictureDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Spontaneous show events come from the window system, as when a minimised window is restored;
// skipping them leaves the dialog where the operator moved it.
void PictureDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred over the window, it may reach below a small screen's work area when the window
    // sits low: kept there only while its whole frame fits.
    if (!event->spontaneous())
        placeOnScreen(this, pos());
}

PictureOptions PictureDialog::options() const
{
    return {sldThreshold->value(), chkDither->isChecked(), chkInvert->isChecked()};
}

// Starts from m_fitted each time, not from the last icon, so moving the slider back and forth
// loses no detail.
void PictureDialog::convert()
{
    lblThresholdValue->setText(QString::number(sldThreshold->value()));
    m_icon = convertFittedPicture(m_fitted, options());
    m_preview = QImage(IconWidth * PreviewScale, IconHeight * PreviewScale, QImage::Format_RGB32);
    m_preview.fill(Qt::white);
    QPainter painter(&m_preview);
    for (int y = 0; y < IconHeight; ++y) {
        for (int x = 0; x < IconWidth; ++x) {
            // The array is indexed row first. A set pixel at x = 5, y = 3 blackens the square from
            // (10, 6) to (11, 7).
            if (m_icon.TitleIconPixels[y][x])
                painter.fillRect(PreviewScale * x, PreviewScale * y, PreviewScale, PreviewScale,
                                 Qt::black);
        }
    }
    // Painting must end before the image is read for the pixmap.
    painter.end();
    imgPreview->setPixmap(QPixmap::fromImage(m_preview));
    showBlankNote();
}

void PictureDialog::saveAsIcon()
{
    if (!m_services.iconSaveDialog)
        return;
    // The suggestion lies in the picture's folder and replaces the last suffix alone: logo.v2.png
    // gives logo.v2.ico.
    const QFileInfo picture(m_path);
    const std::optional<QString> target = m_services.iconSaveDialog->chooseIconSaveFile(
        this, picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".ico")));
    if (!target)
        return;
    // An empty result means success. On an error the earlier note and m_saved stay as they were,
    // and the operator can try again.
    const QString error = OutputFile::writeAll(*target, titleIconFile(m_icon));
    if (!error.isEmpty()) {
        if (m_services.errors)
            m_services.errors->showError(tr("Cannot write the icon file \"%1\": %2")
                                             .arg(QDir::toNativeSeparators(*target), error));
        return;
    }
    // Later conversions do not reset this: it tells that an icon was saved, not that the one now
    // shown was.
    m_saved = true;
    m_savedName = QFileInfo(*target).fileName();
    retranslate();
}

} // namespace lanvor
