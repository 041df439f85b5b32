#pragma once

// The dialog between choosing a picture and uploading it: the converted icon at twice its size,
// redrawn at once as the threshold, Dither and Invert change; Upload, Save as icon..., Cancel.

#include "app/services.h"
#include "protocol/picture.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace lanvor {

class PictureDialog : public QDialog
{
    Q_OBJECT
public:
    // path names the picture (for the caption line and the suggested icon file name); errors
    // and iconSaveDialog come from services.
    PictureDialog(const QImage &picture,
                  const QString &path,
                  const PictureOptions &options,
                  const WindowServices &services,
                  QWidget *parent = nullptr);

    PictureOptions options() const;
    const TitleIcon &icon() const { return m_icon; }
    // The icon as shown: 256 x 32, each icon pixel a 2 x 2 square.
    const QImage &previewPicture() const { return m_preview; }
    // True once the icon has been written with Save as icon...
    bool savedAsIcon() const { return m_saved; }

    QLabel *lblPicture = nullptr;
    QLabel *lblThreshold = nullptr;
    QLabel *imgPreview = nullptr;
    QSlider *sldThreshold = nullptr;
    QLabel *lblThresholdValue = nullptr;
    QCheckBox *chkDither = nullptr;
    QCheckBox *chkInvert = nullptr;
    QPushButton *btnUpload = nullptr;
    QPushButton *btnSaveIcon = nullptr;
    QPushButton *btnCancel = nullptr;
    QLabel *lblNote = nullptr;
    QLabel *lblBlank = nullptr; // says so when the icon has one colour only

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void convert();
    void showBlankNote();
    void saveAsIcon();

    WindowServices m_services;
    QString m_path;
    QSize m_pictureSize;
    QString m_savedName; // the icon file last written
    FittedPicture m_fitted;
    TitleIcon m_icon;
    QImage m_preview;
    bool m_saved = false;
};

} // namespace lanvor
